/* KESTREL: converts the PMMail message files (*.msg) of the current
   directory into one mailbox, "converted.msgs", for Mozilla/Thunderbird, and
   lists the files it converted in "converted.files". Both files are only
   ever added to.

   One flat program: control moves forward only, by falling through a label
   or by SIGNAL; every variable is global. */
signal Initialize

Initialize:
/* Where users are asked to send the error report: the build puts in the
   address the Debian package gives as its maintainer. */
reportto = '@PLOVER_REPORT_ADDRESS@'
/* The outcome of the last record written; the Halt handler names a record
   that Ctrl+C cut away (HALT is raised at the clause after the copy). */
copied = ''
/* Regina traces a command that fails to standard error; the error report
   below is all the user is meant to see. */
trace off
signal on halt name Halt
signal on syntax name Syntax
signal on error name Error
signal on failure name Failure
/* Return code of a run that could not do all of its work: 1 some message
   files could not be read, 2 the search failed, 3 an output file could not
   be opened (or another run is writing to it), 4 writing an output file
   failed. */
failrc = 0
/* Asked exactly for help or for the version, the program answers and
   converts nothing: run for help in a converted folder, it would otherwise
   add a second copy of every message. Any other argument string is left
   alone, as it always was. */
if arg(1) == '--help' | arg(1) == '-h' then signal Usage
if arg(1) == '--version' then signal Version

_Rexxutil:
if RxFuncQuery('SysLoadFuncs') = 0 then signal _Rexxlib
result = RxFuncAdd('SysLoadFuncs', 'REXXUTIL', 'SysLoadFuncs')
if result <> 0 then signal _Rexxlib
call SysLoadFuncs
if result <> '' then do
  say ''
  say ''
  say 'REXXUTIL functions did not register with your system.'
  say 'KESTREL will not work; exiting program.'
  signal End
end

_Rexxlib:
if RxFuncQuery('rexxlibregister') = 0 then signal SetVars
result = RxFuncAdd('rexxlibregister', 'rexxlib', 'rexxlibregister')
if result = 0 then do
  call RexxLibRegister
  signal SetVars
end
say ''
say ''
say 'REXXLIB functions did not register with your system.'
say 'KESTREL will not convert properly; exiting the program.'
signal End

SetVars:
cr = d2c(13)
lf = d2c(10)
crlf = cr || lf
eofmark = d2c(26)
/* kestrel writes every message unread. */
status = '0000'
/* Shared with the other converter (kestrel.rexx, kestrel-tree.rexx): keep equal. */
/* The flags in every record's header: Thunderbird's read flag as `status`
   says (0000 unread, 0001 read), no other. */
mozilla = 'X-Mozilla-Status:' status || crlf'X-Mozilla-Status2: 00000000'crlf
/* A name is shown and recorded with "?" for each control character: a line
   end in a name would start a new line in the mailbox. */
controls = xrange('00'x, '1F'x)'7F'x
/* The header's lines from the end of the From line to the message's number:
   one piece, as every record needs it. */
headerflags = crlf || mozilla || 'X-PMMail-file:'
/* The hour of the 24-hour clock for an hour of the 12-hour clock and its
   letter (hour24.A.12 is 00, hour24.P.09 is 21, hour24.P.12 is 12): one
   look-up for each message, where working it out took four clauses. */
do hour = 1 to 12
  hh = right(hour, 2, '0')
  ampm = 'A'
  hour24.ampm.hh = right(hour // 12, 2, '0')
  ampm = 'P'
  hour24.ampm.hh = hour // 12 + 12
end
/* End of shared lines. */
gobk = d2c(27)'[1;32;40m'
yobk = d2c(27)'[1;33;40m'
yord = d2c(27)'[1;33;41m'
/* The colour line is written twice, on purpose: once before and once after
   the year is read, as the screen has always shown it (two lines of green
   before the banner); a redirected run's file holds both. */
call lineout , gobk
curryear = right(date('N'), 4)
call lineout , gobk
parse value SysTextScreenSize() with rows cols
if rows < 32 then '@MODE' cols '32'
mailbox = 'converted.msgs'
listfile = 'converted.files'

MAIN:
/* The argument string is read and then left alone: the program takes no
   arguments, and whatever is typed after its name changes nothing. */
firstfile = ''
parse arg firstfile
call SysCls
call lineout , cr
call lineout , cr
say '  'yord || copies(' ', 23)'KESTREL'copies(' ', 23) || gobk
say yobk' KESTREL converts PMMail *.msg files to Mozilla/Thunderbird format.'gobk
call lineout , cr
say yobk' Searching for and converting all *.msg message files'gobk

k = 0
unread = 0
cut = 0
failkind = ''
widest = 0
flushed = 1
search = SysFileTree('*.msg', 'FILES.', 'F')
if search <> 0 then failrc = 2
else do
  /* Both files must take output before anything is written to either, and
     this run alone writes to them until it ends. */
  store = MailOpen(mailbox, listfile)
  parse var store opened which failwhy
  failfile = mailbox
  if which == 'LIST' then failfile = listfile
  if opened == 'FAILED' then failrc = 3
  else if opened == 'BUSY' then do
    failrc = 3
    failwhy = 'another program is writing to it'
  end
  else if opened == 'MESSAGE' then do
    /* A link to a message file: appending would change that message. */
    failrc = 3
    failwhy = 'it leads to the message file "'failwhy'"'
  end
  /* An output file with more than one name may be one of the messages found
     (a hard link): checked before anything is written. */
  else if wordpos('LINKED', store) > 0 then do f = 1 to files.0
    parse var files.f . . . . linkedname
    linkedname = strip(linkedname, 'B', ' ')
    linkedname = substr(linkedname, lastpos('/', linkedname) + 1)
    parse value MailMessage(linkedname) with readable readwhy
    if readable \== 'OUTPUT' then iterate
    failrc = 3
    failfile = mailbox
    if readwhy == 'LIST' then failfile = listfile
    failwhy = 'it is the message file "'linkedname'" under another name'
    call MailClose
    leave
  end
  if failrc = 0 then do
    if wordpos('UNLOCKED', store) > 0 then do
      say yobk' This file system cannot lock "'mailbox'": make sure that no other'gobk
      say yobk' conversion writes to it now.'gobk
    end
    if wordpos('MAILBOXMENDED', store) > 0 then,
      say yobk' 'mailbox' ended inside a record; the new records follow it.'gobk
    if wordpos('LISTMENDED', store) > 0 then,
      say yobk' 'listfile' ended inside a line; the new list follows it.'gobk
    failfile = listfile
    parse value MailListWrite('Files converted in this directory:'crlf || cr || crlf),
      with written . failwhy
    if written \== 'DONE' then failrc = 4
  end
end

/* The progress row: each progress line puts the cursor back to its start,
   so it is read again only after a notice has taken the row. */
if failrc = 0 & files.0 > 0 then parse value CURSOR() with row col
/* The search looks in the current directory only: every line ends with two
   blanks, the directory's path and the name, and the file is read there
   under that name. */
if failrc = 0 & files.0 > 0 then do
  parse var files.1 . . . . firstpath
  firstpath = strip(firstpath, 'L')
  here = '  'left(firstpath, lastpos('/', firstpath))
end
if failrc = 0 then do f = 1 to files.0
  /* The line starts mm/dd/yy, two blanks and hh:mm with a or p, month and
     hour with a leading blank below 10; the size and the attributes come
     next, then the path. The date and the time as the header and the list
     show them, 01/05/96 and 09:40P, by one translation of both (the blanks
     between them are passed over): */
  parse var files.f stamp 17 filesize . (here) filename
  parse value translate(stamp, '0AP', ' ap') with filedate 9 11 filetime
  /* Shared with the other converter (kestrel.rexx, kestrel-tree.rexx): keep equal. */
  shownname = filename
  if verify(filename, controls, 'M') > 0 then,
    shownname = translate(filename, copies('?', length(controls)), controls)
  /* hh, then :mm with its colon, and the letter of the 12-hour clock: 09,
     :40 and P of 09:40P */
  parse var filetime hh +2 mm +3 ampm
  /* The time on the 24-hour clock, 21:40:00. The hour is 01 to 12 and the
     letter A or P in every line a search gives. */
  time = hour24.ampm.hh || mm':00'
  /* The weekday's first three letters. */
  parse value DATECONV(filedate, 'U', 'W') with dow +3
  parse value DATECONV(filedate, 'U', 'N') with date month year
  /* A year after the current one is taken for the 1900s (2095 becomes
     1995); the weekday stays the one of the date as converted. */
  if year > curryear then year = '19'right(year, 2)
  /* End of shared lines. */

  /* READY alone when the message is open; the words of any other answer
     are taken apart only then. */
  readable = MailMessage(filename)
  if readable \== 'READY' then do
    parse var readable readable readwhy
    /* Said on the progress row, which then stays; the next progress line
       goes below it. */
    unread = unread + 1
    if readable == 'OUTPUT' then do
      itself = mailbox
      if readwhy == 'LIST' then itself = listfile
      notice = ' Skipped PMMail file ' shownname': it is "'itself'" itself'
    end
    else notice = ' Could not read PMMail file ' shownname':' readwhy
    call lineout , left(notice, max(widest, length(notice)))
    parse value CURSOR() with row col
    iterate
  end

  /* Shared with the other converter (kestrel.rexx, kestrel-tree.rexx): keep equal. */
  k = k + 1
  /* End of shared lines. */
  /* Names differ in length: pad to the longest line shown so far, so that
     nothing of an earlier line stays behind. */
  tag = shownname', No. ' k
  progress = ' Converting PMMail file ' tag
  width = length(progress)
  if width < widest then progress = left(progress, widest)
  else widest = width
  /* SAY writes what LINEOUT to standard output writes, the same bytes,
     for about half of the interpreter's work. */
  say progress
  /* On row 1 the move would change nothing: that is the row CURSOR gives
     without a terminal (where it moves nothing), and with standard output
     redirected (the lines go to the file; the cursor stays where the
     clearing put it). On a terminal the lines take the banner's rows below. */
  if row > 1 then call CURSOR row, 1

  /* Shared with the other converter (kestrel.rexx, kestrel-tree.rexx): keep equal. */
  /* One call writes the whole record (this header, the lines of the file
     as the mailbox holds them, the closing lines) and then the list line. */
  /* The file's date, time and size read the same in both. */
  filefacts = filedate ' ' filetime ' ' filesize 'bytes'
  header = 'From -' dow month date time year || headerflags k ' ' shownname filefacts ||,
    crlf
  listline = k shownname ' ' filefacts
  /* End of shared lines. */
  /* Records are written some at a time: a failure names the first one
     that did not get into the mailbox and the list (MailUnlisted). */
  copied = MailCopy(header, listline || crlf, tag)
  /* DONE alone when the record is taken; any other answer is words. */
  if copied == 'DONE' then iterate
  parse var copied copied which failwhy
  /* A record that could not be finished was cut away again: the mailbox
     ends with the last whole message (TORN: it could not be cut). */
  if copied == 'HALTED' then signal Halt
  if copied == 'CUT' | copied == 'CHANGED' then do
    /* The file is not listed, and its number stays used. */
    unread = unread + 1
    cut = cut + 1
    notice = ' Could not read PMMail file ' shownname 'to its end:' which failwhy'; not converted.'
    if copied == 'CHANGED' then,
      notice = ' PMMail file ' shownname 'changed during the conversion; not converted.'
    call lineout , left(notice, max(widest, length(notice)))
    parse value CURSOR() with row col
    iterate
  end
  failrc = 4
  failkind = copied
  lost = MailUnlisted()
  if lost == '' then lost = shownname', No. ' k
  if which == 'LIST' then failfile = listfile
  else failfile = mailbox
  leave
end
if failrc = 0 & unread > 0 then failrc = 1

/* What was written is on the disk before the summary says it is saved. */
parse value MailClose() with closed which closewhy
if closed \== 'DONE' & failrc <> 4 then do
  failrc = 4
  /* Records still to be written that could not be, or a flush that failed. */
  lost = MailUnlisted()
  if lost == '' then flushed = 0
  failwhy = closewhy
  if which == 'LIST' then failfile = listfile
  else failfile = mailbox
end

call CURSOR row, 1
call lineout , copies(' ', max(79, widest))
select
  when failrc = 2 then do
    say yobk' The search for *.msg files in this directory failed; nothing was converted.'gobk
  end
  when failrc = 3 then do
    say yobk' Could not open "'failfile'" for writing:' failwhy'.'gobk
    say yobk' Nothing was converted.'gobk
  end
  when failrc = 4 & failkind == 'TORN' then do
    say yobk' PMMail file ' shownname', No. ' k' could not be finished, and "'mailbox'"'gobk
    say yobk' could not be cut back to its last whole message:' failwhy'.'gobk
    say yobk' The next run starts its messages after the unfinished one.'gobk
  end
  when failrc = 4 then do
    say yobk' Could not write to "'failfile'":' failwhy'.'gobk
    if \flushed then say yobk' "'failfile'" may be incomplete on the disk.'gobk
    else if k = 0 then say yobk' Nothing was converted.'gobk
    else if failfile == mailbox then do
      if lost == shownname', No. ' k then do
        say yobk' PMMail file ' lost' was not converted; the mailbox ends with'gobk
        say yobk' the last whole message.'gobk
      end
      else do
        say yobk' PMMail files from ' lost' on were not converted;'gobk
        say yobk' the mailbox ends with the last whole message.'gobk
      end
    end
    else do
      say yobk' The list "'listfile'" is incomplete: the conversion stopped at'gobk
      say yobk' PMMail file ' lost'.'gobk
    end
  end
  otherwise
    if unread = 0 then,
      say yobk' Found ' files.0 '*.msg files and saved them in "converted.msgs".'gobk
    else do
      say yobk' Found ' files.0 '*.msg files and saved' k - cut 'of them in "converted.msgs";'gobk
      say yobk' 'unread 'could not be read (named above).'gobk
    end
    say yobk' Names of converted files are listed in "converted.files".'gobk
    call lineout , cr
    say yobk' After you verify the conversion, you can rename "converted.msgs"'gobk
    say yobk' and copy the renamed file to your directory for Mozilla/Thunderbird mail.'gobk
end

End:
if failrc <> 0 then exit failrc
exit

Usage:
say 'Usage: kestrel'
say 'Converts the PMMail message files (*.msg, any letter case) of the current'
say 'directory, not of its subdirectories, into one mailbox for Thunderbird:'
say 'every message is appended to "converted.msgs" and every converted file'
say 'listed in "converted.files". Both files are only ever added to, so a'
say 'second run adds a second copy of every message.'
say ''
say '  kestrel --help, kestrel -h   show this text; nothing is converted'
say '  kestrel --version            show the version; nothing is converted'
say 'Any other arguments are ignored.'
say ''
say 'Return codes: 0 done; 1 some message files could not be read (each is'
say 'named, the others are converted); 2 the search failed; 3 an output file'
say 'cannot be opened, or another run is writing to it (nothing is converted);'
say '4 a write failed; 130 Ctrl+C.'
say 'A whole PMMail tree at once: kestrel-tree --help.'
exit 0

Version:
parse version interpreter
say 'kestrel 1.0.0 (REXX interpreter' interpreter')'
exit 0

Halt:
say 'Ctrl+Break pressed. Exiting...'
if copied == 'HALTED' then do
  say ' PMMail file ' shownname', No. ' k' was not converted; the mailbox ends with'
  say ' the last whole message.'
end
/* The shell's code for an end by Ctrl+C: the output files are incomplete. */
exit 130

Syntax:
err = rc
line = sigl
errtype = 'Syntax error'
signal ErrEnd

Error:
err = rc
line = sigl
errtype = 'Error'
signal ErrEnd

Failure:
err = rc
line = sigl
errtype = 'Failure'
signal ErrEnd

ErrEnd:
say errtype 'on line' line '(rc =' err'):'
say '  'Errortext(err)
say errtype 'on line' line':'
/* Run from its compiled form the program has no source text, and
   SourceLine(n) would raise a second error. */
if SourceLine() = 0 then source = ''
else source = SourceLine(line)
say '  Source line: "'source'"'
say '  PLEASE REPORT THIS TO' reportto
exit err
