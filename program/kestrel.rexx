/* KESTREL: converts the PMMail message files (*.msg) of the current
   directory into one mailbox, "converted.msgs", for Mozilla/Thunderbird, and
   lists the files it converted in "converted.files". Both files are only
   ever added to.

   One flat program: control moves forward only, by falling through a label
   or by SIGNAL; every variable is global. */
signal Initialize

Initialize:
/* Where users are asked to send the error report. */
reportto = 'kestrel-bugs@plover-rexx.example'
/* Regina traces a command that fails to standard error; the error report
   below is all the user is meant to see. */
trace off
signal on halt name Halt
signal on syntax name Syntax
signal on error name Error
signal on failure name Failure
/* Return code of a run that could not do all of its work: 1 some message
   files could not be read, 2 the search failed, 3 an output file could not
   be opened, 4 writing an output file failed. */
failrc = 0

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
mozilla = 'X-Mozilla-Status: 0000'crlf'X-Mozilla-Status2: 00000000'crlf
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
/* Message files are read in blocks of this many bytes. */
blocksize = 65536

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
widest = 0
search = SysFileTree('*.msg', 'FILES.', 'F')
if search <> 0 then failrc = 2
else do
  /* Both files must take output before anything is written to either. */
  failfile = mailbox
  opened = stream(mailbox, 'C', 'OPEN WRITE')
  if opened == 'READY:' then do
    failfile = listfile
    opened = stream(listfile, 'C', 'OPEN WRITE')
  end
  if opened \== 'READY:' then do
    failrc = 3
    failwhy = stream(failfile, 'D')
  end
  else do
    failfile = listfile
    if charout(listfile, 'Files converted in this directory:'crlf || cr || crlf) <> 0 then failrc = 4
  end
end

if failrc = 0 then do f = 1 to files.0
  /* The attribute field is not used; it is parsed so that the path is
     everything after the fourth field, blanks and all. */
  parse var files.f filedate filetime filesize fileattr filepathname
  filepathname = strip(filepathname, 'B', ' ')
  /* The search looks in the current directory only, so the file is read
     there under the last part of its path. */
  filename = substr(filepathname, lastpos('/', filepathname) + 1)
  filetime = right(translate(filetime), 6, '0')
  /* hh:mm and the letter of the 12-hour clock, e.g. 09:40P */
  parse var filetime hh +2 +1 mm +2 ampm
  if ampm = 'P' then do
    if hh <> 12 then hh = hh + 12
  end
  else if hh = 12 then hh = '00'
  dow = left(DATECONV(filedate, 'U', 'W'), 3)
  filedate = right(filedate, 8, '0')
  parse value DATECONV(filedate, 'U', 'N') with date month year
  /* A year after the current one is taken for the 1900s (2095 becomes
     1995); the weekday stays the one of the date as converted. */
  if year > curryear then year = '19'right(year, 2)

  parse value CURSOR() with row col
  if stream(filename, 'C', 'OPEN READ') \== 'READY:' then do
    /* Said on the progress row, which then stays; the next progress line
       goes below it. */
    unread = unread + 1
    notice = ' Could not read PMMail file ' filename':' stream(filename, 'D')
    call lineout , left(notice, max(widest, length(notice)))
    parse value CURSOR() with row col
    iterate
  end

  k = k + 1
  /* Names differ in length: pad to the longest line shown so far, so that
     nothing of an earlier line stays behind. */
  progress = ' Converting PMMail file ' filename', No. ' k
  if length(progress) > widest then widest = length(progress)
  call lineout , left(progress, widest)
  call CURSOR row, 1

  /* The record is collected in "out" and written with one CHAROUT per
     block read: for a message of one block, header, lines and closing
     lines go out in a single write. The header of a longer message goes
     out at once, so that the mailbox shows the record in work. */
  failfile = mailbox
  out = 'From -' dow month date hh':'mm':00' year || crlf || mozilla ||,
    'X-PMMail-file:' k ' ' filename filedate ' ' filetime ' ' filesize 'bytes'crlf
  if filesize >= blocksize then do
    if charout(mailbox, out) <> 0 then failrc = 4
    out = ''
    if failrc <> 0 then do
      call stream filename, 'C', 'CLOSE'
      leave
    end
  end

  /* The message is copied block by block. Every line goes out with CR LF,
     whether it came with CR LF or LF alone; a line matching >*"From " gets
     one more ">" in front, so that a reader of the mailbox neither starts a
     new message there nor shows the line changed (it takes one ">" off).
     Carried from one block to the next: "hold", the bytes that cannot be
     judged yet (a CR that may begin a CR LF, an end-of-file mark that may be
     the last byte, the start of a "From " that the block end cuts);
     "linepure", whether the line so far is nothing but ">"; "atstart",
     whether the output stands at the start of a line; "sawempty", whether
     an empty line has been copied.
     Regina copies a string each time a clause names it, so the block is
     named as seldom as the work allows; "size" and "last" keep its length
     and last byte. */
  hold = ''
  linepure = 1
  atstart = 1
  sawempty = 0
  copied = 0
  do until ended
    buf = charin(filename, , blocksize)
    size = length(buf)
    ended = size < blocksize
    if hold \== '' then do
      buf = hold || buf
      size = size + length(hold)
      hold = ''
    end
    if size = 0 then leave
    last = substr(buf, size)
    if ended then do
      /* A single end-of-file mark of old editors is not copied, and a CR
         that ends the file ends its last line. */
      if last == eofmark then do
        size = size - 1
        if size = 0 then leave
        buf = substr(buf, 1, size)
        last = substr(buf, size)
      end
      if last == cr then do
        buf = substr(buf, 1, size - 1)lf
        last = lf
      end
    end
    else if last == cr | last == eofmark then do
      hold = last
      size = size - 1
      buf = substr(buf, 1, size)
      last = substr(buf, size)
    end
    else do
      p = lastpos(lf, buf)
      q = verify(buf, '>', 'N', p + 1)
      if q > 0 then if abbrev('From', substr(buf, q)) then,
        if linepure | p > 0 then do
          hold = substr(buf, q)
          size = q - 1
          if size = 0 then iterate
          buf = substr(buf, 1, size)
          last = substr(buf, size)
        end
    end

    /* Line ends. Without CR only LF needs changing. With CRs, the block
       is already in CR LF form exactly when deleting every CR and then
       putting one before every LF gives it back unchanged (its CRs are then
       the ones before its LFs, and every LF has one); both are single
       passes of CHANGESTR over one character, where COUNTSTR or CHANGESTR
       of the two characters CR LF would search afresh for every line. */
    if pos(cr, buf) = 0 then buf = changestr(lf, buf, crlf)
    else if changestr(lf, changestr(cr, buf, ''), crlf) \== buf then,
      buf = changestr(lf, changestr(crlf, buf, lf), crlf)

    if \sawempty then do
      if atstart & abbrev(buf, crlf) then sawempty = 1
      else sawempty = pos(lf || crlf, buf) > 0
    end

    /* A "From " begins with the one capital F; the few of a typical
       message are found by single-character search, which is far quicker
       than a search for the whole word. A block full of F (encoded
       attachments, or line after line to escape) is searched for the word
       instead, and each escaped piece is written at once, so that the
       record is not copied again for every piece. */
    from = 1
    p = pos('F', buf)
    if p > 0 then do
      many = countstr('F', buf) > 8
      if many then p = pos('From ', buf)
      do while p > 0 & failrc = 0
        if substr(buf, p, 5) == 'From ' then do
          j = p - 1
          do while j > 0
            if substr(buf, j, 1) \== '>' then leave
            j = j - 1
          end
          if j = 0 then atline = linepure
          else atline = substr(buf, j, 1) == lf
          if atline then do
            out = out || substr(buf, from, p - from)'>'
            from = p
            if many then do
              if charout(mailbox, out) <> 0 then failrc = 4
              out = ''
            end
          end
        end
        if many then p = pos('From ', buf, p + 5)
        else p = pos('F', buf, p + 1)
      end
    end
    if failrc <> 0 then leave
    if from = 1 then out = out || buf
    else out = out || substr(buf, from)
    copied = 1

    atstart = last == lf
    if \ended then do
      p = lastpos(lf, buf)
      if p > 0 then linepure = verify(buf, '>', 'N', p + 1) = 0
      else linepure = linepure & verify(buf, '>') = 0
      if charout(mailbox, out) <> 0 then failrc = 4
      out = ''
      if failrc <> 0 then leave
    end
  end
  call stream filename, 'C', 'CLOSE'
  if failrc <> 0 then leave

  /* An empty file still gives one (empty) line; a last line without a line
     end gets one. Without any empty line the message would be all header to
     a reader, which then takes the next record into this one. */
  if \copied then do
    out = out || crlf
    sawempty = 1
  end
  else if \atstart then out = out || crlf
  if \sawempty then out = out || crlf
  if charout(mailbox, out || cr || crlf || cr || crlf) <> 0 then failrc = 4
  if failrc <> 0 then leave

  failfile = listfile
  listline = k filename ' ' filedate ' ' filetime ' ' filesize 'bytes'
  if charout(listfile, listline || crlf) <> 0 then failrc = 4
  if failrc <> 0 then leave
end
if failrc = 4 then failwhy = stream(failfile, 'D')
if failrc = 0 & unread > 0 then failrc = 1

call stream mailbox, 'C', 'CLOSE'
call stream listfile, 'C', 'CLOSE'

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
  when failrc = 4 then do
    say yobk' Could not write to "'failfile'":' failwhy'.'gobk
    if k = 0 then say yobk' Nothing was converted.'gobk
    else do
      if failfile == mailbox then,
        say yobk' The mailbox "'mailbox'" is incomplete: the conversion stopped at'gobk
      else,
        say yobk' The list "'listfile'" is incomplete: the conversion stopped at'gobk
      say yobk' PMMail file ' filename', No. ' k'.'gobk
    end
  end
  otherwise
    if unread = 0 then,
      say yobk' Found ' files.0 '*.msg files and saved them in "converted.msgs".'gobk
    else do
      say yobk' Found ' files.0 '*.msg files and saved' k 'of them in "converted.msgs";'gobk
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

Halt:
say 'Ctrl+Break pressed. Exiting...'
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
