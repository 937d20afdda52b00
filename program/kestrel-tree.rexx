/* KESTREL-TREE: converts a whole tree of PMMail folders, the current
   directory and every directory below it that holds *.msg files, into one
   new Thunderbird folder with a subfolder for each of them, in the layout of
   Thunderbird's Local Folders: the mailbox DEST and the directory DEST.sbd.

   Usage: kestrel-tree [--update] [--read] [--codepage N] [--] [DEST],
   options before DEST
   (the rest of the argument string is the name; without it, PMMail in the
   Local Folders of the default Thunderbird profile); --help says more.

   Nothing is written in the PMMail tree. The new tree is built under a
   hidden temporary name beside DEST and renamed into place at the end; an
   interrupted run removes it. A run killed outright cannot: its lock on a
   file inside the tree and on its report tells the next run for DEST that
   they are left over (Leftovers). Each folder's mailbox holds the bytes kestrel
   writes to converted.msgs in that folder: the lines that make a record's
   header and number are kestrel's own, marked in both programs.

   The record of what went where is a dot-file that Thunderbird ignores:
   DEST.sbd/.kestrel-tree-record, or .DEST.kestrel-tree-record beside DEST
   when DEST has no subfolders. It is only ever appended to (it is the list
   of every store), one line per fact, names with %XX for blanks, control
   characters and "%":
     kestrel-tree record 1          the first line
     source DIR                     the PMMail directory converted
     codepage N                     the OS/2 code page of names that are
                                    not UTF-8 (850 when missing)
     folder ID DIR PLACE            folder ID: directory below the source
                                    ("." for the source itself), its place
                                    below DEST ("." for DEST itself)
     file ID K SIZE DATE TIME NAME  message K of folder ID: its file, with
                                    the size and last-write time it had
     begin ID LENGTH K DATE TIME    an update of folder ID starts, its
                                    mailbox LENGTH bytes long, at number K
     end ID                         that update is whole
   The file lines after a begin count only once its end follows: an update
   interrupted before it is cut back to LENGTH by the next one and done
   again. */
trace off
signal on halt name Halt
signal on syntax name Syntax
signal on error name Error
signal on failure name Failure
/* Where users are asked to send the error report (filled in by the build). */
reportto = '@PLOVER_REPORT_ADDRESS@'
/* Return codes as kestrel's: 1 some message files could not be read, or
   (--update) a folder converted before is no longer where it was, 2 a
   search failed, 3 DEST or the report cannot be used, 4 a write failed,
   130 Ctrl+C. */
failrc = 0
/* What an interrupt must undo: nothing (CHECK), the temporary tree
   (BUILD), the report of an update (UPDATE). */
stage = 'CHECK'
tmp = ''
reptmp = ''
reportmade = 0
place = ''
/* The place Progress has the shown name of (shownplace). */
shownof = ''

call RxFuncAdd 'SysLoadFuncs', 'REXXUTIL', 'SysLoadFuncs'
call SysLoadFuncs
call RxFuncAdd 'rexxlibregister', 'rexxlib', 'rexxlibregister'
call RexxLibRegister

cr = d2c(13)
lf = d2c(10)
crlf = cr || lf

/* The options come before DEST, which is the rest of the argument string;
   "--" ends them, for a DEST that begins with "-". */
args = arg(1)
markread = 0
update = 0
/* The OS/2 code pages a folder name that is not UTF-8 may be decoded from,
   where the system has a conversion for them; 850 unless one is named (in
   an update, the one the first run used). */
os2pages = '437 737 775 850 852 855 857 858 860 861 862 863 864 865 866 869 1125'
codepage = 850
pagegiven = 0
w = 1
do while w <= words(args)
  option = word(args, w)
  if left(option, 1) \== '-' then leave
  w = w + 1
  select
    when option == '--' then leave
    when option == '--help' | option == '-h' then signal Usage
    when option == '--version' then signal Version
    when option == '--read' then markread = 1
    when option == '--update' then update = 1
    when option == '--codepage' then do
      codepage = word(args, w)
      pagegiven = 1
      w = w + 1
      if wordpos(codepage, os2pages) = 0 | PlvCodePage(codepage) == '' then do
        known = ''
        do c = 1 to words(os2pages)
          if PlvCodePage(word(os2pages, c)) \== '' then known = known word(os2pages, c)
        end
        call lineout 'stderr', 'kestrel-tree: unknown code page "'codepage'"; the OS/2 code',
          'pages it knows:'known'.'
        exit 3
      end
    end
    otherwise
      call lineout 'stderr', 'kestrel-tree: unknown option "'option'";',
        'kestrel-tree --help lists the options.'
      exit 3
  end
end
dest = ''
if w <= words(args) then dest = substr(args, wordindex(args, w))

/* Without --read every message comes unread, as kestrel writes it; with it,
   Thunderbird's read flag. Nothing else in a record differs. */
status = '0000'
if markread then status = '0001'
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
/* What a name in the record has as %XX (Encode). */
escaped = controls' %'
gobk = d2c(27)'[1;32;40m'
yobk = d2c(27)'[1;33;40m'
yord = d2c(27)'[1;33;41m'
call lineout , gobk
curryear = right(date('N'), 4)
parse value SysTextScreenSize() with rows cols
if rows < 32 then '@MODE' cols '32'
/* Thunderbird's rules for the name of a folder's file, found by trying them
   with Thunderbird 140 and 153 (program/README.md): it hashes a name with
   one of these characters (or a control character of U+0080 to U+009F, or
   bytes that are not UTF-8), a "." or blank at the end, or more than 55
   UTF-16 characters, and reads the folder from a file of its own; it does
   not list a name that begins with "." or "#", ends in "~" or like one of
   its own files. */
hashed = controls'"*:;<>?|#'
maxunits = 55
ownends = '.snm .toc .mozmsgs .msf .sbd .dat'
ownnames = 'filters.js feeds.json feeds.json.tmp feeditems.json feeditems.json.tmp',
  'feeds.rdf feeditems.rdf junklog.html filterlog.html mailfilt.log'
/* The OS/2 numbers the checks and writes may meet, in words. */
os2. = 'error'
os2.2 = 'not found'
os2.3 = 'path not found'
os2.5 = 'access denied'
os2.17 = 'another file system'
os2.19 = 'the disk is write protected'
os2.31 = 'general failure'
os2.112 = 'the disk is full'
os2.206 = 'the name is too long'
/* An hour of the day, 00 to 23, on the 12-hour clock: hh: and A or P. */
do h = 0 to 23
  fhour = right(h, 2, '0')
  clock.fhour = right((h + 11) // 12 + 1, 2, '0')':'
  half.fhour = substr('AP', h % 12 + 1, 1)
end

call SysCls
call lineout , cr
call lineout , cr
say '  'yord || copies(' ', 20)'KESTREL-TREE'copies(' ', 21) || gobk
say yobk' KESTREL-TREE converts a tree of PMMail folders to Thunderbird folders.'gobk
call lineout , cr

/* ---- Checks: nothing is written until all of them pass. ---- */
source = directory()
if source == '' then do
  /* Deleted while a shell was in it: the search finds nothing to convert. */
  failrc = 2
  say yobk' The current directory, the PMMail directory to convert, is no longer there'gobk
  say yobk' (deleted?); nothing was converted.'gobk
  signal End
end
chosen = ''
if dest == '' then do
  call FindProfile
  if failrc <> 0 then signal End
end
full = dest
if left(full, 1) \== '/' then full = source'/'full
do while length(full) > 1 & right(full, 1) == '/'
  full = left(full, length(full) - 1)
end
name = substr(full, lastpos('/', full) + 1)
parent = left(full, lastpos('/', full) - 1)
if parent == '' then parent = '/'
if name == '' | name == '.' | name == '..' then do
  call Refuse '"'dest'" does not name a new folder.'
  signal End
end
/* A name Thunderbird would not show as it is. */
why = ''
if PlvUtf8Verify(name) > 0 then why = 'it is not UTF-8'
else call Fit Visible(name), ''
if why \== '' then do
  call Refuse 'Thunderbird would not show a folder named "'Shown(name)'" ('why'): choose another name.'
  signal End
end
here = parent
parent = directory(here)
call directory source
if parent == '' then do
  call Refuse 'The directory "'here'" that DEST goes in is not there.'
  signal End
end
if parent == '/' then destpath = '/'name
else destpath = parent'/'name
if left(parent'/', length(source) + 1) == source'/' | source == '/' then do
  call Refuse '"'destpath'" is inside the PMMail directory, where nothing is written.'
  signal End
end
/* Where the record of the conversion is kept: in DEST.sbd, or beside DEST
   while it has no subfolders. */
recin = destpath'.sbd/.kestrel-tree-record'
recby = parent'/.'name'.kestrel-tree-record'
if parent == '/' then recby = '/.'name'.kestrel-tree-record'
/* A profile Thunderbird runs on holds a lock on its ".parentlock"; the
   nearest directory above DEST that has one is DEST's profile. */
profile = ''
inlocal = 0
up = parent
do forever
  if profile == '' & PlvFileType(up'/.parentlock') \= 2 & PlvFileType(up'/.parentlock') \= 3,
    then profile = up
  if right(up, 19) == '/Mail/Local Folders' then inlocal = 1
  if up == '/' | up == '' then leave
  up = left(up, lastpos('/', up) - 1)
  if up == '' then up = '/'
end
/* The Local Folders of the profile chosen for a DEST left out. */
if chosen \== '' then do
  profile = chosen
  inlocal = 1
end
/* Nothing is written while it runs, nor what an earlier run left mended. */
if profile \== '' then do
  if PlvFileLocked(profile'/.parentlock') == 'LOCKED' then do
    call Refuse 'Thunderbird is using the profile "'profile'": close it and run again.'
    signal End
  end
end
/* The report goes where no mail program looks for folders: the home
   directory, or, when that is the PMMail directory or inside it, the
   directory above the PMMail directory. */
reportdir = value('HOME', , 'ENVIRONMENT')
if reportdir \== '' then do
  reportdir = directory(reportdir)
  call directory source
end
if reportdir == '' | left(reportdir'/', length(source) + 1) == source'/' | source == '/' then do
  reportdir = left(source, lastpos('/', source) - 1)
  if reportdir == '' then reportdir = '/'
end
finished = 0
call Leftovers
if update then do
  type = PlvFileType(destpath)
  if type \== 'FILE' then do
    if type = 2 then call Refuse '"'destpath'" is not there: --update adds to a folder converted before.'
    else if datatype(type, 'W') then,
      call Refuse 'Could not look at "'destpath'": 'os2.type' (error 'type').'
    else call Refuse '"'destpath'" is no Thunderbird mailbox: --update adds to a folder converted before.'
    signal End
  end
  record = ''
  if PlvFileType(recin) == 'FILE' then record = recin
  else if PlvFileType(recby) == 'FILE' then record = recby
  if record == '' then do
    call Refuse 'There is no record of what went into "'destpath'"; nothing was converted.'
    say yobk' It was made by hand, or before kestrel-tree kept one: convert into a new folder.'gobk
    signal End
  end
end
else if finished then do
  say yobk' "'destpath'" is whole now. To add only the mail that arrived since:'gobk
  say yobk' kestrel-tree --update 'dest||gobk
  signal End
end
else do which = 1 to 2
  taken = destpath
  if which = 2 then taken = destpath'.sbd'
  type = PlvFileType(taken)
  if type = 2 then iterate
  if datatype(type, 'W') then,
    call Refuse 'Could not look at "'taken'": 'os2.type' (error 'type').'
  else do
    call Refuse '"'taken'" is there already; nothing was converted.'
    if PlvFileType(recin) == 'FILE' | PlvFileType(recby) == 'FILE' then do
      again = 'kestrel-tree --update' dest
      if chosen \== '' then again = 'kestrel-tree --update'
      say yobk' To add only the mail that arrived since: 'again || gobk
    end
  end
  signal End
end
/* In Thunderbird's folders, a new folder beside DEST whose name differs
   only in letter case would hide one of the two. */
if inlocal & \update then do
  key = PlvCaseFold(name)
  call SysFileTree parent'/*', 'beside.', 'BO'
  do b = 1 to beside.0
    other = substr(beside.b, lastpos('/', beside.b) + 1)
    if right(other, 4) == '.sbd' | right(other, 4) == '.msf' then,
      other = left(other, length(other) - 4)
    if PlvCaseFold(other) \== key then iterate
    call Refuse 'Thunderbird would take "'Shown(name)'" for the folder "'Shown(other)'" beside it: choose another name.'
    signal End
  end
end

/* ---- The walk: which folders, with which names, at which places. ---- */
say yobk' Looking for *.msg files in "'source'"'gobk
n = 0
searchfailed = ''
unsearched = 0
total = Walk(source, 0)
if searchfailed \== '' then do
  failrc = 2
  say yobk' The search for *.msg files in "'searchfailed'" failed; nothing was converted.'gobk
  signal End
end
if update then do
  call ReadRecord
  if failrc <> 0 then signal End
end
call NameFolders
/* Which files go into each folder: all of them, or in an update those the
   record does not have with this size and last-write time. Nothing is
   written before every folder is searched. */
total = 0
do i = 1 to n
  call PlanFolder i
  total = total + todo.i.0
end

/* A filter character the names themselves do not hold. */
beside = parent
if beside == '/' then beside = ''
filter = ''
do c = 1 to length('?#%~!')
  if pos(substr('?#%~!', c, 1), beside'/.'name reportdir) = 0 then do
    filter = substr('?#%~!', c, 1)
    leave
  end
end
reptmp = reportdir
if reptmp == '/' then reptmp = ''
if filter \== '' then,
  reptmp = SysTempFileName(reptmp'/.kestrel-tree-'name'.files-'copies(filter, 5), filter)
if filter == '' | reptmp == '' then do
  call Refuse 'Could not find a free name for the report in "'reportdir'".'
  signal End
end
/* The messages of the folder in work count in `converted` once the folder
   is done; until then they are its `records`. */
converted = 0
records = 0
checked = 0
checkedfolders = 0
allk = 0
unread = 0
widest = 0
if update then signal Update
call MakeReport
if failrc <> 0 then signal End

/* ---- The new tree, under a temporary name beside DEST. ---- */
made = 5
do attempt = 1 to 10
  candidate = SysTempFileName(beside'/.'name'.kestrel-tree-'copies(filter, 5), filter)
  if candidate == '' then leave
  made = SysMkDir(candidate)
  if made = 0 then do
    /* Its lock first, its content after: a tree whose lock is free was left
       by a run that is gone (or another run's clean-up took it meanwhile). */
    held = PlvLock(candidate'/.kestrel-tree-lock')
    if held = 0 then do
      tmp = candidate
      call lineout tmp'/.kestrel-tree-lock', reptmp
      call stream tmp'/.kestrel-tree-lock', 'c', 'close'
      leave
    end
    call SysRmDir candidate
    made = 5
  end
  /* 5: another program took the name after it was given. */
  if made \= 5 then leave
end
if tmp == '' then do
  call DeleteReport
  reptmp = ''
  call Refuse 'Could not make a folder in "'parent'": 'os2.made' (error 'made').'
  signal End
end
stage = 'BUILD'
do i = 1 to n
  p = fold_up.i
  fold_id.i = i
  if i = 1 then fold_mbox.i = tmp'/'name
  else fold_mbox.i = fold_mbox.p'.sbd/'fold_final.i
end
if fold_kids.1 > 0 then record = tmp'/'name'.sbd/.kestrel-tree-record'
else record = tmp'/.'name'.kestrel-tree-record'

do i = 1 to n
  place = fold_shown.i
  if fold_kids.i > 0 then do
    made = SysMkDir(fold_mbox.i'.sbd')
    if made \= 0 then do
      failrc = 4
      failfile = fold_mbox.i'.sbd'
      failwhy = os2.made' (error 'made')'
      leave
    end
  end
  /* The record begins with the source and every folder of the tree. */
  facts = ''
  if i = 1 then do
    facts = 'kestrel-tree record 1'lf'source' Encode(source)lf'codepage' codepage || lf
    do j = 1 to n
      facts = facts'folder' j Encode(fold_rel.j) Encode(fold_place.j)lf
    end
  end
  call ConvertFolder i
  if failrc = 4 | failrc = 2 then leave
end
if failrc = 0 then call CloseReport
if failrc = 0 then do
  /* Every file and folder of the new tree on the disk before its name is. */
  flushed = PlvFlush(tmp)
  if flushed \= 0 then do
    failrc = 4
    failfile = tmp
    failwhy = os2.flushed' (error 'flushed')'
  end
end
if failrc = 0 & (unread > 0 | unsearched > 0) then failrc = 1
if failrc = 4 | failrc = 2 then do
  call on halt name LateHalt
  call RemoveTemporary
  if failrc = 2 then,
    say yobk' The search for *.msg files in "'failfile'" failed.'gobk
  else,
    say yobk' Could not write to "'failfile'": 'failwhy'.'gobk
  say yobk' Stopped in folder "'Shown(place)'"; nothing was written.'gobk
  signal End
end

/* ---- In place: DEST, then DEST.sbd (holding the record) or the record
   beside DEST, then the report. ---- */
stage = 'PLACE'
call on halt name LateHalt
/* A record beside DEST whose folder is gone (deleted in Thunderbird) tells
   of nothing there now. */
if fold_kids.1 = 0 & PlvFileType(recby) == 'FILE' then call SysFileDelete recby
moved = PlvRename(tmp'/'name, destpath)
if moved = 0 then do
  if fold_kids.1 > 0 then movedrest = PlvRename(tmp'/'name'.sbd', destpath'.sbd')
  else movedrest = PlvRename(record, recby)
  if movedrest \= 0 then do
    call PlvRename destpath, tmp'/'name
    moved = movedrest
    if fold_kids.1 > 0 then destpath = destpath'.sbd'
    else destpath = recby
  end
end
if moved \= 0 then do
  stage = 'BUILD'
  call RemoveTemporary
  failrc = 3
  if moved = 5 then,
    call Refuse '"'destpath'" was made by someone else meanwhile; nothing was written.'
  else,
    call Refuse 'Could not rename the new tree to "'destpath'": 'os2.moved' (error 'moved').'
  signal End
end
call SysFileDelete tmp'/.kestrel-tree-lock'
call SysRmDir tmp
call PlaceReport

call lineout , cr
say yobk' Converted 'n' folders with 'converted' messages into "'destpath'".'gobk
say yobk' Verified 'checked' messages in 'checkedfolders' folders: each mailbox reads back as written.'gobk
if unread > 0 then say yobk' 'unread' files could not be read (named above).'gobk
if unsearched > 0 then say yobk' 'unsearched' folders could not be searched (named above).'gobk
say yobk' The converted files are listed in "'report'".'gobk
if \inlocal then do
  call lineout , cr
  say yobk' To read them in Thunderbird: close Thunderbird, then move'gobk
  if fold_kids.1 > 0 then say yobk' "'name'" and "'name'.sbd" from "'parent'"'gobk
  else say yobk' "'name'" and ".'name'.kestrel-tree-record" from "'parent'"'gobk
  say yobk' into the Local Folders directory of your profile,'gobk
  say yobk' ~/.thunderbird/PROFILE/Mail/Local Folders/, and start Thunderbird again.'gobk
end
signal End

/* ---- --update: only what is new, into the folders where it belongs. ---- */
Update:
stage = 'UPDATE'
undone = 0
/* A folder converted before whose mailbox is not where the record puts it
   was renamed or deleted in Thunderbird: it is named and left alone. */
gone = 0
lost. = 0
do id = 2 to rec.0
  if rec.id.known \== 1 then iterate
  if rec.id.remake then iterate
  if PlvFileType(MboxOf(rec.id.place)) == 'FILE' then iterate
  lost.id = 1
  gone = gone + 1
  say yobk' Left alone: folder "'Shown(Placed(rec.id.place))'" is no longer at'gobk
  say yobk'   "'Shown(MboxOf(rec.id.place))'" (renamed or deleted in Thunderbird).'gobk
end
newfolders = 0
touched = 0
do i = 1 to n
  place = fold_shown.i
  p = fold_up.i
  fold_gone.i = 0
  if \fold_new.i then do
    id = fold_id.i
    fold_gone.i = lost.id
  end
  else if fold_gone.p then do
    fold_gone.i = 1
    gone = gone + 1
    say yobk' Left alone: the new folder "'Shown(place)'" would go in a folder that is'gobk
    say yobk'   no longer there.'gobk
  end
  if fold_gone.i then do
    total = total - todo.i.0
    iterate
  end
  fold_mbox.i = MboxOf(fold_place.i)
  if \fold_new.i & \fold_remake.i & todo.i.0 = 0 & cutto.i == '' then do
    /* Nothing new; the whole records of an interrupted update that stay
       are made to count for good. */
    if kept.i then call EndKept i
    if failrc = 4 then leave
    done = 0
    count = 0
    call Progress
    call lineout , ''
    widest = 0
    iterate
  end
  if \reportmade then do
    call MakeReport
    if failrc <> 0 then signal End
  end
  call UpdateFolder i
  if failrc = 4 | failrc = 2 then leave
end
if failrc = 0 then call CloseReport
if failrc = 0 & (unread > 0 | gone > 0 | unsearched > 0) then failrc = 1
if failrc = 4 | failrc = 2 then do
  call on halt name LateHalt
  if failrc = 2 then,
    say yobk' The search for *.msg files in "'failfile'" failed.'gobk
  else,
    say yobk' Could not write to "'failfile'": 'failwhy'.'gobk
  if undone then,
    say yobk' Stopped in folder "'Shown(place)'", which is as it was before this run.'gobk
  else do
    say yobk' Stopped in folder "'Shown(place)'". Run kestrel-tree --update again: it'gobk
    say yobk' takes back what this run added there and adds what is still missing.'gobk
  end
  if converted > 0 then call PlaceReport
  else if reportmade then call DeleteReport
  if converted > 0 then say yobk' What was added is listed in "'report'".'gobk
  signal End
end
call lineout , cr
if converted = 0 & newfolders = 0 then do
  if reportmade then call DeleteReport
  say yobk' Nothing new: every message is in "'destpath'" already.'gobk
end
else do
  call PlaceReport
  say yobk' Added 'converted' new messages to 'touched' folders ('newfolders' of them new) in'gobk
  say yobk' "'destpath'". They are listed in "'report'".'gobk
  say yobk' Verified 'checked' new messages in 'checkedfolders' folders: each reads back as written.'gobk
end
if unread > 0 then say yobk' 'unread' files could not be read (named above).'gobk
if unsearched > 0 then say yobk' 'unsearched' folders could not be searched (named above).'gobk
if gone > 0 then say yobk' 'gone' folders were left alone (named above).'gobk
signal End

Refuse:
failrc = 3
say yobk' 'arg(1)gobk
return

/* DEST left out: PMMail in the Local Folders of the default Thunderbird
   profile: the one profiles.ini names as the installation's default (an
   [Install...] section, or installs.ini; several installations, each with
   a default of its own, are refused), else the one marked Default=1, else
   the only one. Its Local Folders directory is the one its prefs.js
   names, else Mail/Local Folders in it. */
FindProfile:
tbdir = value('HOME', , 'ENVIRONMENT')'/.thunderbird'
ini = tbdir'/profiles.ini'
if PlvFileType(ini) \== 'FILE' then do
  call Refuse 'There is no Thunderbird profile: "'ini'" is not there.'
  call HowToMakeOne
  return
end
profiles = 0
installs = 0
marked = ''
call ReadIni ini
if installs = 0 & PlvFileType(tbdir'/installs.ini') == 'FILE' then call ReadIni tbdir'/installs.ini'
do j = 1 to installs
  if left(install.j, 1) \== '/' then install.j = tbdir'/'install.j
end
/* Each installation of Thunderbird (another build, another directory) has
   a default profile of its own; which one the user starts is not written
   down anywhere. */
if installs > 1 then do
  call Refuse 'Thunderbird was installed 'installs' times here, each with a default profile:'
  do j = 1 to installs
    say yobk'   "'install.j'"'gobk
  end
  say yobk' Give DEST, the folder to make in the Local Folders of the one you use.'gobk
  return
end
chosen = ''
pname = ''
if installs = 1 then do
  chosen = install.1
  do j = 1 to profiles
    if prof.j.path == chosen then pname = prof.j.name
  end
end
else if marked \== '' then chosen = prof.marked.path
else if profiles = 1 then chosen = prof.1.path
if chosen == '' then do
  if profiles = 0 then call Refuse 'There is no Thunderbird profile: "'ini'" names none.'
  else call Refuse 'Thunderbird has 'profiles' profiles and names none as the default: give DEST.'
  if profiles = 0 then call HowToMakeOne
  return
end
if pname == '' then do j = 1 to profiles
  if prof.j.path == chosen then pname = prof.j.name
end
if PlvFileType(chosen) \== 'DIRECTORY' then do
  call Refuse 'The default Thunderbird profile "'chosen'" is not there.'
  call HowToMakeOne
  chosen = ''
  return
end
pref. = ''
prefs = chosen'/prefs.js'
do while lines(prefs) > 0
  line = strip(translate(linein(prefs), ' ', cr))
  if left(line, 10) \== 'user_pref(' then iterate
  parse var line 'user_pref("' key '"' rest
  parse var rest ',' rest
  rest = strip(rest)
  if left(rest, 1) == '"' then pref.key = JsString(rest)
  else pref.key = strip(left(rest, max(0, lastpos(')', rest) - 1)))
end
call stream prefs, 'c', 'close'
key = 'mail.accountmanager.localfoldersserver'
server = pref.key
local = ''
if server \== '' then do
  key = 'mail.server.'server'.directory-rel'
  local = pref.key
  if left(local, 7) == '[ProfD]' then local = chosen'/'substr(local, 8)
  else do
    key = 'mail.server.'server'.directory'
    local = pref.key
  end
  if local == '' then local = chosen'/Mail/Local Folders'
end
if local == '' | PlvFileType(local) \== 'DIRECTORY' then do
  call Refuse 'The Thunderbird profile "'chosen'" has no Local Folders yet.'
  call HowToMakeOne
  chosen = ''
  return
end
key = 'mail.server.'server'.storeContractID'
if pos('maildir', pref.key) > 0 then do
  call Refuse 'The Local Folders of "'chosen'" keep one file per message; kestrel-tree'
  say yobk' writes mailboxes of the other kind Thunderbird reads: give DEST elsewhere.'gobk
  chosen = ''
  return
end
dest = local'/PMMail'
if pname == '' then pname = substr(chosen, lastpos('/', chosen) + 1)
say yobk' Thunderbird profile "'pname'" ("'chosen'"): its Local Folders are'gobk
say yobk' "'local'"; the folder is "PMMail" there.'gobk
return

HowToMakeOne:
say yobk' Start Thunderbird once to make one: Local Folders comes with the first account'gobk
say yobk' set up in it, or can be added in its account settings. Then close it and run'gobk
say yobk' kestrel-tree again, or give DEST.'gobk
return

/* Takes the profiles, the install's default and the profile marked as the
   default from one of Thunderbird's ini files. */
ReadIni:
inifile = arg(1)
section = ''
do while lines(inifile) > 0
  line = strip(translate(linein(inifile), ' ', cr))
  if left(line, 1) == '[' then do
    parse var line '[' section ']'
    section = translate(section)
    if left(section, 7) == 'PROFILE' then do
      profiles = profiles + 1
      prof.profiles.path = ''
      prof.profiles.name = ''
      prof.profiles.rel = 1
    end
    iterate
  end
  parse var line key '=' val
  key = translate(strip(key))
  val = strip(val)
  if left(section, 7) == 'PROFILE' then do
    if key == 'PATH' then prof.profiles.path = val
    if key == 'NAME' then prof.profiles.name = val
    if key == 'ISRELATIVE' then prof.profiles.rel = (val = 1)
    if key == 'DEFAULT' & val = 1 then marked = profiles
  end
  else if key == 'DEFAULT' & section \== 'GENERAL' then do
    known = 0
    do j = 1 to installs
      if install.j == val then known = 1
    end
    if \known then do
      installs = installs + 1
      install.installs = val
    end
  end
end
call stream inifile, 'c', 'close'
do j = 1 to profiles
  if prof.j.rel & left(prof.j.path, 1) \== '/' then prof.j.path = tbdir'/'prof.j.path
  prof.j.rel = 0
end
return

/* The value of a JavaScript string as prefs.js writes it: "..." with \\,
   \" and \uXXXX escapes (a character outside ASCII becomes UTF-8). */
JsString: procedure
parse arg text
out = ''
at = 2
do while at <= length(text)
  c = substr(text, at, 1)
  if c == '"' then leave
  if c == '\' then do
    at = at + 1
    c = substr(text, at, 1)
    if c == 'n' then c = d2c(10)
    else if c == 't' then c = d2c(9)
    else if c == 'r' then c = d2c(13)
    else if c == 'u' & datatype(substr(text, at + 1, 4), 'X') then do
      code = x2d(substr(text, at + 1, 4))
      at = at + 4
      if code < 128 then c = d2c(code)
      else if code < 2048 then c = d2c(192 + code % 64) || d2c(128 + code // 64)
      else c = d2c(224 + code % 4096) || d2c(128 + (code % 64) // 64) || d2c(128 + code // 64)
    end
  end
  out = out || c
  at = at + 1
end
return out

/* A name for the record: %XX for a blank, a control character and "%". */
Encode: procedure expose controls
parse arg text
if verify(text, controls' %', 'M') = 0 then do
  if text == '' then return '.'
  return text
end
out = ''
do c = 1 to length(text)
  ch = substr(text, c, 1)
  if pos(ch, controls' %') > 0 then out = out'%'c2x(ch)
  else out = out || ch
end
return out

Decode: procedure
parse arg text
if text == '.' then return ''
out = ''
do while pos('%', text) > 0
  at = pos('%', text)
  out = out || left(text, at - 1) || x2c(substr(text, at + 1, 2))
  text = substr(text, at + 3)
end
return out || text

/* Reads the record: the folders by directory, and for each folder the files
   that are in it, with their numbers. The file lines of an update count
   once its end line follows; those of one that did not end are kept apart
   (pend.), with where it began (begun.). Each folder's files are kept in
   the order of the record (seen_name.id.j, seen_stamp.id.j) and looked up
   from a stem made for that folder alone when it is planned: the
   interpreter's cost of a new tail grows with the tails its stem holds, and
   one stem of every file of the record made reading 20,000 of them take
   seconds. */
ReadRecord:
recid. = 0
rec. = ''
rec.0 = 0
seen_count. = 0
lastk. = 0
begun. = ''
pend. = 0
recsource = ''
/* Before the first begin line, the folders of the first conversion. */
updated = 0
/* A last line without its line end was cut short by an interrupted write. */
recsize = stream(record, 'c', 'query size')
tornend = 0
if datatype(recsize, 'W') then if recsize > 0 then tornend = charin(record, recsize, 1) \== lf
call stream record, 'c', 'close'
/* A record without a code page line: the default. */
recpage = 850
if linein(record) \== 'kestrel-tree record 1' then do
  call stream record, 'c', 'close'
  call Refuse 'The record "'record'" is not one this kestrel-tree can read; nothing was converted.'
  return
end
do while lines(record) > 0
  line = linein(record)
  /* A line an interrupted write cut short: the next store ended it with CR
     LF (the record's own lines end in LF alone), or it is the last. */
  if right(line, 1) == cr then iterate
  if tornend & lines(record) = 0 then iterate
  parse var line kind id rest
  if \datatype(id, 'W') then do
    if kind == 'source' then recsource = Decode(id)
    iterate
  end
  select
    when kind == 'folder' then do
      parse var rest dir where .
      rec.id.known = 1
      rec.id.initial = \updated
      rec.id.ended = 0
      rec.id.remake = 0
      rec.id.dir = Decode(dir)
      rec.id.place = Decode(where)
      key = rec.id.dir
      recid.key = id
      rec.0 = max(rec.0, id)
    end
    when kind == 'file' then do
      parse var rest k size fdate ftime fname .
      key = Decode(fname)
      if begun.id == '' then do
        call Seen id, key, size fdate ftime
        lastk.id = max(lastk.id, k)
      end
      else do
        j = pend.id.0 + 1
        pend.id.0 = j
        pend.id.j = key
        pend.id.j._stamp = size fdate ftime
        pend.id.j._k = k
      end
    end
    when kind == 'codepage' then recpage = id
    when kind == 'begin' then do
      begun.id = rest
      pend.id.0 = 0
      updated = 1
    end
    when kind == 'end' then do
      if begun.id \== '' then call Commit id
      begun.id = ''
      rec.id.ended = 1
    end
    /* A line an interrupted write left unfinished. */
    otherwise nop
  end
end
call stream record, 'c', 'close'
if recsource \== source then do
  call Refuse 'This folder was converted from "'Shown(recsource)'": run kestrel-tree --update there.'
  return
end
if rec.1.known \== 1 | rec.1.dir \== '' then do
  call Refuse 'The record "'record'" has no folder for "'destpath'"; nothing was converted.'
  return
end
/* A folder an update named and began, but stopped before it made its
   mailbox: nothing of it counts, and it is made again. */
do id = 2 to rec.0
  if rec.id.known \== 1 then iterate
  if rec.id.initial | rec.id.ended then iterate
  if PlvFileType(MboxOf(rec.id.place)) == 'FILE' then iterate
  rec.id.remake = 1
  begun.id = ''
  pend.id.0 = 0
end
/* A new folder is named as the first run would have named it. */
if \pagegiven then do
  if wordpos(recpage, os2pages) = 0 | PlvCodePage(recpage) == '' then do
    call Refuse 'The record "'record'" names code page "'recpage'", which this system cannot',
      'convert; give the code page with --codepage.'
    return
  end
  codepage = recpage
end
return

/* The file lines of update `arg(1)` count: they are in the folder. */
Commit:
cid = arg(1)
do j = 1 to pend.cid.0
  call Seen cid, pend.cid.j, pend.cid.j._stamp
  lastk.cid = max(lastk.cid, pend.cid.j._k)
end
pend.cid.0 = 0
return

/* File `arg(2)` of folder `arg(1)` is in the folder with the size and time
   of last write `arg(3)`; a later line for the same file holds. */
Seen:
sid = arg(1)
sj = seen_count.sid + 1
seen_count.sid = sj
seen_name.sid.sj = arg(2)
seen_stamp.sid.sj = arg(3)
return

/* The count of *.msg files at or below `dir`; every directory with some is
   recorded, its parent first, and links to directories are named. The
   search of a folder's *.msg files, between the checks for links around it,
   is the one its messages are converted from: each file's line (with its
   size and time of last write) is kept in todo.here. for the plan. */
Walk: procedure expose fold_dir. fold_up. fold_kids. fold_name. fold_keep. todo. n searchfailed unsearched os2. yobk gobk source controls
parse arg dir, up
here = n + 1
n = here
fold_dir.here = dir
fold_up.here = up
fold_kids.here = 0
fold_name.here = substr(dir, lastpos('/', dir) + 1)
/* A PMMail folder is kept with no messages in it, as an empty mailbox. */
fold_keep.here = translate(right(fold_name.here, 4)) == '.FLD' & length(fold_name.here) > 4
searched = SysFileTree(dir'/*.msg', 'msgs.', 'FL')
if searched = 0 then searched = SysFileTree(dir'/*', 'subs.', 'DO')
/* Swapped for a link while it was searched: what was found is not used. */
if up > 0 then linked = Linked(substr(dir, length(source) + 2))
else linked = ''
if linked \== '' then do
  say yobk' Not followed: "'Shown(linked)'" is a link now; the messages of'gobk
  say yobk'   "'Shown(substr(dir, length(source) + 2))'" are not converted.'gobk
  unsearched = unsearched + 1
  fold_keep.here = 0
  return 0
end
if searched \= 0 then do
  /* The PMMail directory itself stops the run; a folder below it that
     cannot be searched (one that may be listed but not entered, say) is
     named and left out, and the others are converted. */
  if up = 0 then do
    searchfailed = dir
    return 0
  end
  say yobk' Could not search "'Shown(substr(dir, length(source) + 2))'": 'os2.searched' (error 'searched');'gobk
  say yobk' its messages are not converted.'gobk
  unsearched = unsearched + 1
  fold_keep.here = 0
  return 0
end
/* Copied line by line: the interpreter makes a new tail in a stem that
   holds many much faster this way than when a search sets it. */
do f = 0 to msgs.0
  todo.here.f = msgs.f
end
count = msgs.0
do s = 1 to subs.0
  if searchfailed \== '' then leave
  type = PlvFileType(subs.s)
  if type == 'LINK DIRECTORY' then do
    say yobk' Not followed: "'Shown(substr(subs.s, length(source) + 2))'" is a link to a directory.'gobk
    iterate
  end
  if type \== 'DIRECTORY' then iterate
  first = n + 1
  below = Walk(subs.s, here)
  /* A directory with no *.msg and no PMMail folder below it is left out. */
  if below = 0 & \fold_keep.first then n = first - 1
  else fold_kids.here = fold_kids.here + 1
  count = count + below
end
if count > 0 | fold_kids.here > 0 then fold_keep.here = 1
return count

/* The first part of the directory `rel` below the PMMail directory that is
   a link now (swapped in while the program runs), '' when none is. */
Linked: procedure expose source
parse arg rel
path = source
if path == '/' then path = ''
done = ''
do while rel \== ''
  parse var rel part '/' rel
  path = path'/'part
  if done == '' then done = part
  else done = done'/'part
  if left(PlvFileType(path), 4) == 'LINK' then return done
end
return ''

/* Each folder's name: its directory's without .FLD or .ACT, made one that
   Thunderbird shows as it is (Visible, Fit), and -2, -3 for a name that
   Thunderbird takes for a sibling's (letter case aside, in every script;
   in the order of the walk). Each renaming is told, with its reason. In an
   update the folders converted before keep their names, and a new one's
   may be none that is taken there already, by them or by Thunderbird. */
NameFolders:
taken. = 0
fold_place.1 = ''
fold_shown.1 = name
fold_renamed.1 = ''
fold_new.1 = \update
fold_remake.1 = 0
fold_rel.1 = ''
fold_id.1 = 1
do i = 2 to n
  fold_rel.i = substr(fold_dir.i, length(source) + 2)
  fold_new.i = 1
  fold_remake.i = 0
  fold_renamed.i = ''
  if \update then iterate
  key = fold_rel.i
  id = recid.key
  if id = 0 then iterate
  fold_new.i = 0
  fold_remake.i = rec.id.remake
  fold_id.i = id
  fold_place.i = rec.id.place
  fold_final.i = substr(rec.id.place, lastpos('/', rec.id.place) + 1)
  fold_shown.i = Placed(rec.id.place)
  p = fold_up.i
  key = PlvCaseFold(fold_final.i)
  taken.p.key = 1
  owner.p.key = fold_final.i
end
if update then do i = 1 to n
  if fold_new.i | fold_kids.i = 0 then iterate
  call SysFileTree MboxOf(fold_place.i)'.sbd/*', 'there.', 'BO'
  do t = 1 to there.0
    entry = substr(there.t, lastpos('/', there.t) + 1)
    upper = translate(right(entry, 4))
    if upper == '.MSF' | upper == '.SBD' then entry = left(entry, length(entry) - 4)
    key = PlvCaseFold(entry)
    taken.i.key = 1
    owner.i.key = entry
  end
end
do i = 2 to n
  if \fold_new.i then iterate
  given = fold_name.i
  upper = translate(given)
  if length(given) > 4 & (right(upper, 4) == '.FLD' | right(upper, 4) == '.ACT') then,
    given = left(given, length(given) - 4)
  plain = given
  why = ''
  given = Visible(given)
  final = Fit(given, '')
  p = fold_up.i
  key = PlvCaseFold(final)
  j = 1
  do while taken.p.key
    if why == '' then why = 'Thunderbird takes it for "'owner.p.key'"'
    j = j + 1
    final = Fit(given, '-'j)
    key = PlvCaseFold(final)
  end
  taken.p.key = 1
  owner.p.key = final
  if final \== plain then do
    fold_renamed.i = 'Renamed: "'Shown(fold_rel.i)'" becomes folder "'final'" ('why').'
    say yobk' 'fold_renamed.i || gobk
  end
  fold_final.i = final
  if fold_place.p == '' then fold_place.i = final
  else fold_place.i = fold_place.p'/'final
  fold_shown.i = name'/'fold_place.i
end
return

/* The name `arg(1)` with what Thunderbird would hash or not list changed at
   its start and inside (the length and the end are Fit's): a name that is
   not UTF-8 is decoded from the OS/2 code page (a byte it has no character
   for, and each character Thunderbird will not keep in a file name, becomes
   "_"), and a "_" goes in front of a name it would not list for its start.
   `why` gets the reason of the first change. */
Visible: procedure expose why hashed codepage
parse arg nm
/* Bytes that are no UTF-8 are a name as OS/2 wrote it, in its code page. */
at = PlvUtf8Verify(nm)
if at > 0 then do
  call Because 'decoded from code page' codepage
  nm = PlvFromCodePage(nm, codepage)
  at = PlvUtf8Verify(nm)
end
do while at > 0
  nm = overlay('_', nm, at)
  at = PlvUtf8Verify(nm)
end
at = verify(nm, hashed, 'M')
if at > 0 then do
  bad = substr(nm, at, 1)
  if c2d(bad) < 32 | c2d(bad) = 127 then bad = 'a control character'
  else bad = '"'bad'"'
  call Because 'Thunderbird cannot keep' bad
  nm = translate(nm, copies('_', length(hashed)), hashed)
end
/* The control characters U+0080 to U+009F, C2 80 to C2 9F in UTF-8. */
if pos('C2'x, nm) > 0 then do c = 128 to 159
  if pos('C2'x || d2c(c), nm) = 0 then iterate
  call Because 'Thunderbird cannot keep a control character'
  nm = changestr('C2'x || d2c(c), nm, '_')
end
if left(nm, 1) == '.' then do
  call Because 'Thunderbird hides names beginning with "."'
  nm = '_'nm
end
if left(nm, 15) == 'feeditems_error' then do
  call Because 'Thunderbird hides "'nm'"'
  nm = '_'nm
end
return nm

/* `base` || `tail` shortened to what Thunderbird keeps, and with a "_" at an
   end Thunderbird misreads (a "." or blank it hashes, a "~" or the ending of
   one of its own files, which it does not list). */
Fit: procedure expose why maxunits ownends ownnames
parse arg base, tail
do forever
  nm = base || tail
  if Units(nm) > maxunits then do
    call Because 'Thunderbird keeps at most' maxunits 'characters'
    /* The last character goes, all its bytes. */
    at = length(base)
    do while at > 1 & c2d(substr(base, at, 1)) >= 128 & c2d(substr(base, at, 1)) < 192
      at = at - 1
    end
    base = left(base, at - 1)
    iterate
  end
  if tail \== '' then return nm
  last = right(nm, 1)
  lower = translate(nm, xrange('a', 'z'), xrange('A', 'Z'))
  ending = ''
  if lastpos('.', lower) > 0 then ending = substr(lower, lastpos('.', lower))
  if last == ' ' then,
    call Because 'Thunderbird cannot keep a blank at the end'
  else if last == '.' then,
    call Because 'Thunderbird cannot keep "'last'" at the end'
  else if last == '~' then,
    call Because 'Thunderbird hides names ending in "~"'
  else if ending \== '' & pos(' ', ending) = 0 & wordpos(ending, ownends) > 0 then,
    call Because 'Thunderbird hides names ending in "'ending'"'
  else if wordpos(lower, ownnames) > 0 & pos(' ', lower) = 0 then,
    call Because 'Thunderbird hides "'nm'"'
  else return nm
  tail = '_'
end

/* Keeps the first reason of a renaming. */
Because:
if why == '' then why = arg(1)
return

/* The length of a UTF-8 name as Thunderbird counts it, in UTF-16 units: one
   for each character, two for one beyond U+FFFF (its first byte F0 to F4). */
Units: procedure
parse arg nm
continuing = xrange('80'x, 'BF'x)
beyond = xrange('F0'x, 'F4'x)
n = length(nm)
n = n - countstr('00'x, translate(nm, copies('00'x, length(continuing)), continuing))
n = n + countstr('00'x, translate(nm, copies('00'x, length(beyond)), beyond))
return n

/* The folder at `place` below DEST, as the screen shows it, and its mailbox. */
Placed:
if arg(1) == '' then return name
return name'/'arg(1)

MboxOf:
if arg(1) == '' then return destpath
return destpath'.sbd/'changestr('/', arg(1), '.sbd/')

/* Folder i's files to convert (todo.i.): the walk's search of it gives
   each file's line with its size and time of last write as the record keeps
   them; in an update only those the record does not have so stay, and what
   to do about an update of it that did not end is found (cutto.i). */
PlanFolder:
cutto.i = ''
kept.i = 0
/* A folder swapped for a link since it was searched is not followed; its
   messages are not converted. */
linked = Linked(fold_rel.i)
if linked \== '' then do
  say yobk' Not followed: "'Shown(linked)'" is a link now; the messages of'gobk
  say yobk'   "'Shown(fold_rel.i)'" are not converted.'gobk
  unsearched = unsearched + 1
  todo.i.0 = 0
  return
end
if \update | fold_new.i then return
id = fold_id.i
if begun.id \== '' then call Unfinished
/* The files the record has in this folder, by name. */
drop stampof.
stampof. = ''
do j = 1 to seen_count.id
  key = seen_name.id.j
  stampof.key = seen_stamp.id.j
end
stays = 0
do f = 1 to todo.i.0
  parse var todo.i.f sdate stime ssize . spath
  key = substr(spath, lastpos('/', spath) + 1)
  if stampof.key == ssize sdate stime then iterate
  stays = stays + 1
  todo.i.stays = todo.i.f
end
todo.i.0 = stays
return

/* An update of folder i that did not end. When Thunderbird has not
   indexed the folder since it began (no .msf as new as its begin line): a
   mailbox of the length it recorded holds nothing of it (taken back, or
   stopped before its first byte), and its file lines do not count; a longer
   one whose bytes there are still the records it began to write (the first
   begins there, with its number) is cut back by the next store, and they are
   done again. Otherwise Thunderbird had the folder meanwhile: the records
   written whole stay, and count. */
Unfinished:
parse var begun.id blen bk bdate btime .
begun.id = ''
mbox = MboxOf(fold_place.i)
size = stream(mbox, 'c', 'query size')
known = datatype(size, 'W') & datatype(blen, 'W')
seenbytb = 0
call SysFileTree mbox'.msf', 'msf.', 'FL'
do m = 1 to msf.0
  parse var msf.m mdate mtime . . mpath
  if strip(mpath, 'B', ' ') == mbox'.msf' & mdate mtime >>= bdate btime then seenbytb = 1
end
if known & \seenbytb & size = blen then do
  pend.id.0 = 0
  return
end
ours = known & \seenbytb
if ours then ours = size > blen
if ours then do
  head = charin(mbox, blen + 1, 1024)
  call stream mbox, 'c', 'close'
  do 4 while left(head, 1) == cr | left(head, 1) == lf
    head = substr(head, 2)
  end
  ours = left(head, 7) == 'From - ' & pos(crlf'X-PMMail-file: 'bk' ', head) > 0
  /* Its first record torn inside its header lines (a kill or a crash in
     the middle of a write): what is there begins as that record does. */
  if \ours & size - blen <= 1024 & pos(crlf || crlf, head) = 0 then do
    ours = abbrev('From - ', left(head, min(7, length(head))))
    at = pos('X-PMMail-file: ', head)
    if ours & at > 0 then do
      rest = substr(head, at + 15)
      ours = abbrev(bk' ', left(rest, min(length(rest), length(bk) + 1)))
    end
  end
end
if ours then do
  cutto.i = blen
  cutfrom.i = size
  pend.id.0 = 0
  return
end
if pend.id.0 > 0 then do
  say yobk' Folder "'Shown(fold_shown.i)'" was changed after an interrupted update'gobk
  say yobk'   (in Thunderbird): the 'pend.id.0' messages it added whole stay and count.'gobk
end
call Commit id
kept.i = 1
return

/* Folder i of an update: a new folder is made (and recorded) first; then,
   with the length of its mailbox recorded, the new records are appended,
   read back, and the update marked whole. */
UpdateFolder:
id = fold_id.i
mbox = fold_mbox.i
undone = 0
facts = ''
now = date('S')
now = left(now, 4)'-'substr(now, 5, 2)'-'right(now, 2) time('N')
if fold_new.i | fold_remake.i then do
  p = fold_up.i
  newfolders = newfolders + 1
  if PlvFileType(fold_mbox.p'.sbd') = 2 then do
    made = SysMkDir(fold_mbox.p'.sbd')
    if made \= 0 then do
      failrc = 4
      failfile = fold_mbox.p'.sbd'
      failwhy = os2.made' (error 'made')'
      undone = 1
      return
    end
  end
  /* The first subfolder of DEST: the record goes into DEST.sbd. */
  if p = 1 & record == recby then do
    moved = PlvRename(recby, recin)
    if moved \= 0 then do
      failrc = 4
      failfile = recin
      failwhy = os2.moved' (error 'moved')'
      undone = 1
      return
    end
    record = recin
  end
end
if fold_new.i then do
  id = rec.0 + 1
  rec.0 = id
  fold_id.i = id
  k = 0
  length = 0
  /* The update of the folder begins, and the record names it, before its
     mailbox is made (through a store of its parent's mailbox, which nothing
     is written to): a mailbox an interrupted update made is always one the
     record has, and a folder it named without one is made again. */
  parse value MailOpen(fold_mbox.p, record) with opened which failwhy
  if opened \== 'READY' then do
    mbox = fold_mbox.p
    signal UpdateOpenFailed
  end
  call WriteFacts 'begin' id 0 1 now || lf ||,
    'folder' id Encode(fold_rel.i) Encode(fold_place.i)lf
  if failrc = 4 then do
    undone = 1
    return
  end
end
else do
  parse value MailOpen(mbox, record) with opened which failwhy
  if opened \== 'READY' then signal UpdateOpenFailed
  length = MailSize()
  if cutto.i \== '' then do
    if length = cutfrom.i then do
      parse value MailCutBack(cutto.i) with cut . failwhy
      if cut \== 'DONE' then do
        call MailClose
        failrc = 4
        failfile = mbox
        undone = 1
        return
      end
      say yobk' Took back the 'length - cutto.i' bytes an interrupted update had added to'gobk
      say yobk'   folder "'Shown(place)'".'gobk
      length = cutto.i
    end
    else do
      /* The mailbox changed meanwhile: its records stay. */
      call Commit id
      kept.i = 1
    end
  end
  /* The whole records of an interrupted update that stay count for good:
     its end comes before the next begin. */
  if kept.i then facts = 'end' id || lf
  k = lastk.id
  call WriteFacts facts'begin' id length k + 1 now || lf
  if failrc = 4 then do
    undone = 1
    return
  end
end
touched = touched + 1
facts = ''
call ConvertFolder i
if failrc = 4 & word(verified, 1) \== 'VERIFIED' & verified \== '' then do
  /* What this update appended is not what was written: taken back. */
  parse value MailOpen(mbox, record) with opened .
  if opened == 'READY' then do
    if word(MailCutBack(length), 1) == 'DONE' then undone = 1
    call MailClose
  end
  return
end
if failrc = 4 | failrc = 2 then return
parse value MailOpen(mbox, record) with opened which failwhy
if opened \== 'READY' then signal UpdateOpenFailed
call WriteFacts 'end' id || lf
return

/* Folder i keeps the whole records of an interrupted update (Thunderbird
   had it since) and gets nothing new: the end of that update is recorded,
   so that they count for good. */
EndKept:
undone = 1
parse value MailOpen(fold_mbox.i, record) with opened which failwhy
if opened \== 'READY' then do
  mbox = fold_mbox.i
  signal UpdateOpenFailed
end
call WriteFacts 'end' fold_id.i || lf
return

/* Writes `arg(1)` to the record through the store open now and closes the
   store; a failure is a failed write of the record. */
WriteFacts:
parse value MailListWrite(arg(1)) with written . failwhy
closed = MailClose()
if written == 'DONE' & word(closed, 1) == 'DONE' then return
failrc = 4
failfile = record
if written == 'DONE' then failwhy = subword(closed, 3)
return

UpdateOpenFailed:
failrc = 4
failfile = mbox
if which == 'LIST' then failfile = record
if opened == 'BUSY' then failwhy = 'another program is writing to it'
undone = \fold_new.i
return

/* Folder i's files (todo.i.) into its mailbox through one MAILSTORE store,
   the record the store's list; its part of the report. */
ConvertFolder:
dir = fold_dir.i
id = fold_id.i
verified = ''
/* Control characters of a directory's name are shown as '?', as those of a
   file's name are; the directory is still read under its real name. */
relative = Shown(fold_rel.i)
if relative == '' then relative = '.'
count = todo.i.0
parse value MailOpen(fold_mbox.i, record, 'V') with opened which failwhy
if opened \== 'READY' then do
  failrc = 4
  failfile = fold_mbox.i
  if which == 'LIST' then failfile = record
  if opened == 'BUSY' then failwhy = 'another program is writing to it'
  return
end
if facts \== '' then do
  parse value MailListWrite(facts) with written . failwhy
  if written \== 'DONE' then do
    failrc = 4
    failfile = record
    call MailClose
    return
  end
end
if \update | count > 0 then do
  heading = 'Files converted in "'relative'" into folder "'Shown(place)'":'crlf
  if fold_renamed.i \== '' then heading = heading || fold_renamed.i || crlf
  call Report heading || cr || crlf
  if failrc = 4 then do
    call MailClose
    return
  end
end
if \update then k = 0
/* The whole records this store writes, by the name of their message file. */
records = 0
widest = 0
done = 0
/* The report's lines of this folder, written some at a time. */
reported = ''
call Progress
/* The message's progress line around its two numbers, the same for every
   message of the folder (ProgressLine's), made once here. */
progressmid = ' of 'total' messages; folder "'shownplace'": '
progressend = ' of 'count
if update then do
  progressmid = ' of 'total' new messages; folder "'shownplace'": '
  progressend = ' of 'count' new'
end
/* Every line of the walk's search of the folder ends with two blanks, the
   directory's path and the name: the name is what follows that. */
if count > 0 then do
  parse var todo.i.1 . . . . firstpath
  firstpath = strip(firstpath, 'L')
  infolder = '  'left(firstpath, lastpos('/', firstpath))
end
do f = 1 to count
  /* The walk's line of the file, yyyy-mm-dd hh:mm:ss size attributes path,
     gives the record the file's size and time of last write, and the lines
     below its date and time as a search without L shows them: mm/dd/yy,
     and hh:mm with A or P. */
  parse var todo.i.f stamp 20 filesize fileattr (infolder) filename
  /* yyyy-mm-dd hh:mm:ss: the month, day and year's last two rearranged by
     one translation, the hour looked up. */
  filedate = translate('FG/IJ/CD', stamp, 'ABCDEFGHIJ')
  parse var stamp 12 fhour 14 15 fminute 17
  filetime = clock.fhour || fminute || half.fhour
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

  /* Reached from the PMMail directory through no link: a folder swapped
     for one meanwhile is not entered. */
  /* READY alone when the message is open; the words of any other answer
     are taken apart only then. */
  readable = MailMessage(dir'/'filename, source)
  if readable \== 'READY' then do
    parse var readable readable readwhy
    unread = unread + 1
    if readable == 'OUTPUT' then,
      notice = ' Skipped PMMail file ' relative'/'shownname': it is the record itself'
    else if readable == 'LINKED' then,
      notice = ' Skipped PMMail file ' relative'/'shownname': "'Shown(readwhy)'" is a link, not followed'
    else notice = ' Could not read PMMail file ' relative'/'shownname':' readwhy
    call charout , cr || left(notice, max(widest, length(notice)))
    call lineout , ''
    widest = 0
    iterate
  end

  /* Shared with the other converter (kestrel.rexx, kestrel-tree.rexx): keep equal. */
  k = k + 1
  /* End of shared lines. */
  allk = allk + 1
  done = done + 1
  /* Progress's line; it shortens one too long for the screen. Within a
     folder the numbers only grow, so that a line is never shorter than the
     one it is written over (after a notice the line is a new one). */
  progress = ' 'allk || progressmid || done || progressend
  wide = length(progress)
  if wide >= cols then call Progress
  else do
    widest = wide
    call charout , cr || progress
  end

  /* Shared with the other converter (kestrel.rexx, kestrel-tree.rexx): keep equal. */
  /* One call writes the whole record (this header, the lines of the file
     as the mailbox holds them, the closing lines) and then the list line. */
  /* The file's date, time and size read the same in both. */
  filefacts = filedate ' ' filetime ' ' filesize 'bytes'
  header = 'From -' dow month date time year || headerflags k ' ' shownname filefacts ||,
    crlf
  listline = k shownname ' ' filefacts
  /* End of shared lines. */
  /* Most names need no encoding; the test here spares the procedure call
     (a new variable pool each time) for them. */
  fact = 'file' id k filesize stamp filename || lf
  if verify(filename, escaped, 'M') > 0 then,
    fact = 'file' id k filesize stamp Encode(filename) || lf
  /* DONE alone when the record is taken; any other answer is words. */
  copied = MailCopy(header, fact)
  if copied == 'DONE' then do
    records = records + 1
    recorded.records = shownname
    reported = reported || listline || crlf
    if length(reported) < 16384 then iterate
    call Report reported
    reported = ''
    if failrc = 4 then leave
    iterate
  end
  parse var copied copied which failwhy
  if copied == 'HALTED' then signal Halt
  if copied == 'CUT' | copied == 'CHANGED' then do
    /* What could be read was taken back again; the file is not listed, and
       its number stays used. */
    unread = unread + 1
    notice = ' Could not read PMMail file ' relative'/'shownname 'to its end:' which failwhy
    if copied == 'CHANGED' then,
      notice = ' PMMail file ' relative'/'shownname 'changed during the conversion; not converted.'
    call charout , cr || left(notice, max(widest, length(notice)))
    call lineout , ''
    widest = 0
    iterate
  end
  failrc = 4
  failfile = fold_mbox.i
  if which == 'LIST' then failfile = record
  leave
end
converted = converted + records
/* The rest of the report's lines; after a failure as far as it goes. */
if reported \== '' then do
  if failrc = 4 then call charout reptmp, reported
  else call Report reported
end
/* A new tree is flushed to the disk once, whole, before it is renamed into
   place; an update writes into the tree in place and flushes each folder. */
if update then parse value MailClose() with closed which closewhy
else parse value MailClose('N') with closed which closewhy
if closed \== 'DONE' & failrc <> 4 then do
  failrc = 4
  failwhy = closewhy
  failfile = fold_mbox.i
  if which == 'LIST' then failfile = record
end
call lineout , ''
if failrc = 4 then return
/* Read back, every record this store wrote must be as it was written. */
verified = MailVerify()
parse var verified outcome vk
if outcome == 'VERIFIED' then do
  checked = checked + vk
  checkedfolders = checkedfolders + 1
  return
end
failrc = 4
failfile = fold_mbox.i
if outcome == 'FAILED' then failwhy = 'reading it back failed:' subword(verified, 2)
else if vk > records then,
  failwhy = 'read back, it holds more than the' records 'messages written'
else failwhy = 'read back, message "'recorded.vk'" is not as it was written'
return

/* The report's file, made before the first write of the run (an update
   with nothing new writes none), so that a home directory it cannot be
   written in is found before anything is; its lock tells a later run that
   this one is still at work. */
MakeReport:
held = PlvLock(reptmp)
if held = 0 then do
  reportmade = 1
  return
end
if held == 'LOCKED' then why = 'another program took the name'
else why = os2.held' (error 'held')'
reptmp = ''
call Refuse 'Could not make the report in "'reportdir'": 'why'; nothing was converted.'
return

/* Appends text to the report (under its temporary name). */
Report:
if charout(reptmp, arg(1)) = 0 then return
failrc = 4
failfile = reptmp
failwhy = 'not all of it was written'
return

CloseReport:
call stream reptmp, 'c', 'close'
return

/* The report removed, closed first: a stream still open when the program
   ends is closed by the interpreter, which closes one twice (and crashes)
   when its name shares a hash slot with the stream used just after it (the
   screen's); a failed write leaves the report open. */
DeleteReport:
call stream reptmp, 'c', 'close'
call SysFileDelete reptmp
return

/* A stop in the middle of reading a file (the profile's settings, the
   record, a mailbox's tail, a lock) leaves its stream open; closed here for
   the same reason as the report's. */
CloseReadStreams:
do closeat = 1 to words('prefs inifile record mbox lolock')
  closevar = word('prefs inifile record mbox lolock', closeat)
  if symbol(closevar) == 'VAR' then call stream value(closevar), 'c', 'close'
end
return

/* The report under its name: kestrel-tree-NAME.files, -2, -3 ... */
PlaceReport:
call stream reptmp, 'c', 'close'
base = reportdir'/kestrel-tree-'name
if reportdir == '/' then base = '/kestrel-tree-'name
report = base'.files'
do j = 2 to 99
  placed = PlvRename(reptmp, report)
  if placed \= 5 then leave
  report = base'-'j'.files'
end
/* Left under its temporary name when no name is free. */
if placed \= 0 then report = reptmp
return

/* The folder's line, rewritten in place for each message; a folder name too
   long for the screen loses its start. */
Progress:
/* The folder's name as shown, worked out once for each folder rather than
   for each message (a procedure call is a new variable pool each time). */
if place \== shownof | shownof == '' then do
  shownof = place
  shownplace = Shown(place)
end
shown = shownplace
progress = ProgressLine()
over = length(progress) - cols + 1
if over > 0 & over + 3 < length(place) then do
  shown = '...'substr(shownplace, over + 4)
  progress = ProgressLine()
end
widest = max(widest, length(progress))
call charout , cr || left(progress, widest)
return

ProgressLine:
if \update then return ' 'allk' of 'total' messages; folder "'shown'": 'done' of 'count
if count = 0 then return ' 'allk' of 'total' new messages; folder "'shown'": nothing new'
return ' 'allk' of 'total' new messages; folder "'shown'": 'done' of 'count' new'

/* The text with its control characters as '?' and each byte that is not
   UTF-8 as its number, for the screen and the report. */
Shown: procedure expose controls
parse arg text
/* A byte that is no UTF-8 as its number, <81>. */
if verify(text, xrange('80'x, 'FF'x), 'M') > 0 then do
  rest = text
  text = ''
  at = PlvUtf8Verify(rest)
  do while at > 0
    text = text || left(rest, at - 1)'<'c2x(substr(rest, at, 1))'>'
    rest = substr(rest, at + 1)
    at = PlvUtf8Verify(rest)
  end
  text = text || rest
end
if verify(text, controls, 'M') = 0 then return text
return translate(text, copies('?', length(controls)), controls)

/* Removes what this run wrote: the temporary tree and the report's file
   (its stream closed first, see DeleteReport). */
RemoveTemporary:
if reportmade then call DeleteReport
if tmp \== '' then call RemoveTree tmp
return

/* Removes the directory `dir` and everything in it; a link is removed
   itself, never followed. */
RemoveTree: procedure
parse arg dir
call SysFileTree dir'/*', 'gone.', 'FSO'
do g = 1 to gone.0
  call SysFileDelete gone.g
end
call SysFileTree dir'/*', 'gone.', 'DSO'
do g = gone.0 to 1 by -1
  if left(PlvFileType(gone.g), 4) == 'LINK' then call SysFileDelete gone.g
  else call SysRmDir gone.g
end
call SysRmDir dir
return

/* What runs for this DEST that are gone (killed, or a crash of the machine)
   left: the temporary trees beside DEST and the reports under a temporary
   name whose lock nobody holds, links not followed. A tree that had been put
   in place as far as DEST itself gets the rest put in place too (DEST.sbd, or
   the record beside DEST), and its report its name; every other one is
   removed, and so is a report left by itself. */
Leftovers:
call on halt name LateHalt
lobeside = parent
if lobeside == '/' then lobeside = ''
loprefix = lobeside'/.'name'.kestrel-tree-'
loreports = reportdir'/.kestrel-tree-'name'.files-'
if reportdir == '/' then loreports = '/.kestrel-tree-'name'.files-'
call SysFileTree loprefix'*', 'lotree.', 'DO'
do lt = 1 to lotree.0
  lodir = lotree.lt
  if \Temporary(lodir, loprefix) | PlvFileType(lodir) \== 'DIRECTORY' then iterate
  lolock = lodir'/.kestrel-tree-lock'
  if PlvLock(lolock) \= 0 then iterate
  loreport = linein(lolock)
  call stream lolock, 'c', 'close'
  lorest = ''
  if PlvFileType(lodir'/'name) = 2 & PlvFileType(destpath) == 'FILE' then do
    if PlvFileType(lodir'/'name'.sbd') == 'DIRECTORY' then do
      if PlvFileType(destpath'.sbd') = 2 then lorest = destpath'.sbd'
      if lorest \== '' then if PlvRename(lodir'/'name'.sbd', lorest) \= 0 then lorest = ''
    end
    else if PlvFileType(lodir'/.'name'.kestrel-tree-record') == 'FILE' then do
      if PlvFileType(recby) = 2 then lorest = recby
      if lorest \== '' then,
        if PlvRename(lodir'/.'name'.kestrel-tree-record', lorest) \= 0 then lorest = ''
    end
  end
  if lorest \== '' then do
    finished = 1
    say yobk' A run that was interrupted had put "'destpath'" in place but not'gobk
    say yobk'   "'lorest'": now the tree is whole.'gobk
    if Temporary(loreport, loreports) & PlvFileType(loreport) == 'FILE' then do
      if PlvLock(loreport) = 0 then do
        reptmp = loreport
        call PlaceReport
        reptmp = ''
        say yobk'   Its report is "'report'".'gobk
      end
    end
  end
  call RemoveTree lodir
  if PlvFileType(lodir) = 2 then,
    say yobk' Removed "'lodir'", which a run that was interrupted left.'gobk
  else say yobk' Could not remove all of "'lodir'", which a run that was interrupted left.'gobk
end
call SysFileTree loreports'*', 'lorep.', 'FO'
do lr = 1 to lorep.0
  if \Temporary(lorep.lr, loreports) | PlvFileType(lorep.lr) \== 'FILE' then iterate
  if PlvLock(lorep.lr) \= 0 then iterate
  if SysFileDelete(lorep.lr) = 0 then,
    say yobk' Removed the unfinished report "'lorep.lr'", which a run that was interrupted left.'gobk
end
signal on halt name Halt
return

/* Whether `path` is `prefix` and the five digits of a temporary name. */
Temporary: procedure
parse arg path, prefix
if left(path, length(prefix)) \== prefix | length(path) \= length(prefix) + 5 then return 0
return verify(substr(path, length(prefix) + 1), '0123456789') = 0

End:
if failrc <> 0 then exit failrc
exit 0

Usage:
say 'Usage: kestrel-tree [OPTION]... [DEST]'
say 'Run in a PMMail directory: converts it and every directory below it that'
say 'holds *.msg files (any letter case) into the new Thunderbird folder DEST,'
say 'keeping every folder''s name and place: the mailbox DEST and the directory'
say 'DEST.sbd in the layout of Thunderbird''s Local Folders. DEST is the rest of'
say 'the argument string after the options (blanks and all); without it, the'
say 'folder PMMail in the Local Folders of your default Thunderbird profile.'
say 'Nothing is written inside the PMMail directory. Each mailbox holds what'
say 'kestrel writes there; a record of what went where is kept with DEST.'
say ''
say 'Options, before DEST:'
say '  --update    add only the mail that arrived since an earlier kestrel-tree'
say '              into DEST, each message to its folder; nothing else changes,'
say '              and nothing removed in Thunderbird comes back'
say '  --read      give every converted message Thunderbird''s read flag'
say '              (without it they arrive unread)'
say '  --codepage N'
say '              the OS/2 code page a folder name that is not UTF-8 was'
say '              written in (437, 852, 866 ...; 850 unless given, and with'
say '              --update the first run''s): the folder gets the name the'
say '              user saw in PMMail'
say '  -h, --help  show this text'
say '  --version   show the version of kestrel-tree and of its REXX interpreter'
say '  --          end of the options (for a DEST that begins with "-")'
say 'Close Thunderbird first: a profile in use is refused.'
say ''
say 'Return codes: 0 done (with --update, also when nothing was new); 1 some'
say 'message files could not be read, or a folder converted before is no longer'
say 'where it was (renamed or deleted in Thunderbird; it is left alone): each is'
say 'named; 2 a search failed; 3 DEST cannot be used, no profile was found, or an'
say 'option or code page is unknown (nothing is written); 4 a write failed;'
say '130 Ctrl+C.'
say 'More in: man kestrel-tree.'
exit 0

Version:
parse version interpreter
say 'kestrel-tree 1.0.0 (REXX interpreter' interpreter')'
exit 0

Halt:
/* A second Ctrl+C must not stop the clean-up. */
call on halt name LateHalt
call CloseReadStreams
call lineout , ''
if stage == 'BUILD' then do
  call MailClose
  call RemoveTemporary
  say 'Ctrl+Break pressed. Stopped in folder "'Shown(place)'".'
  say 'The unfinished tree was removed; nothing was written.'
end
else if stage == 'UPDATE' then do
  call MailClose
  call CloseReport
  if converted + records > 0 then do
    call PlaceReport
    say 'Ctrl+Break pressed. Stopped in folder "'Shown(place)'"; what was added is'
    say 'listed in "'report'". Run kestrel-tree --update again: it takes back what'
    say 'this run added to that folder and adds what is still missing.'
  end
  else do
    if reportmade then call DeleteReport
    say 'Ctrl+Break pressed. Stopped in folder "'Shown(place)'"; nothing was added.'
  end
end
else do
  if reportmade then call DeleteReport
  say 'Ctrl+Break pressed. Exiting... Nothing was written.'
end
exit 130

/* Ctrl+C while the tree is put in place or removed: the work goes on. */
LateHalt:
return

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
call CloseReadStreams
if stage == 'CHECK' & reportmade then call DeleteReport
if stage == 'BUILD' then do
  stage = 'FAILED'
  call MailClose
  call RemoveTemporary
end
if stage == 'UPDATE' then do
  stage = 'FAILED'
  call MailClose
  call CloseReport
end
say errtype 'on line' line '(rc =' err'):'
say '  'Errortext(err)
say errtype 'on line' line':'
if SourceLine() = 0 then source = ''
else source = SourceLine(line)
say '  Source line: "'source'"'
say '  PLEASE REPORT THIS TO' reportto
exit err
