/* KESTREL-TREE: converts a whole tree of PMMail folders, the current
   directory and every directory below it that holds *.msg files, into one
   new Thunderbird folder with a subfolder for each of them, in the layout of
   Thunderbird's Local Folders: the mailbox DEST and the directory DEST.sbd.

   Usage: kestrel-tree [--read] [--] DEST, options before DEST (the rest of
   the argument string is the name); kestrel-tree --help says more.

   Nothing is written in the PMMail tree. The new tree is built under a
   hidden temporary name beside DEST and renamed into place at the end; an
   interrupted run removes it. Each folder's mailbox holds the bytes kestrel
   writes to converted.msgs in that folder: the lines that make a record's
   header and number are kestrel's own, marked in both programs. */
trace off
signal on halt name Halt
signal on syntax name Syntax
signal on error name Error
signal on failure name Failure
reportto = 'kestrel-bugs@plover-rexx.example'
/* Return codes as kestrel's: 1 some message files could not be read, 2 a
   search failed, 3 DEST cannot be used, 4 a write failed, 130 Ctrl+C. */
failrc = 0
/* What an interrupt must undo: nothing (CHECK), the temporary tree (BUILD). */
stage = 'CHECK'
tmp = ''
reptmp = ''
place = ''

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
mozilla = 'X-Mozilla-Status:' status || crlf'X-Mozilla-Status2: 00000000'crlf
gobk = d2c(27)'[1;32;40m'
yobk = d2c(27)'[1;33;40m'
yord = d2c(27)'[1;33;41m'
call lineout , gobk
curryear = right(date('N'), 4)
parse value SysTextScreenSize() with rows cols
if rows < 32 then '@MODE' cols '32'
controls = xrange('00'x, '1F'x)'7F'x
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

call SysCls
call lineout , cr
call lineout , cr
say '  'yord || copies(' ', 20)'KESTREL-TREE'copies(' ', 21) || gobk
say yobk' KESTREL-TREE converts a tree of PMMail folders to Thunderbird folders.'gobk
call lineout , cr

/* ---- Checks: nothing is written until all of them pass. ---- */
source = directory()
if dest = '' then do
  call Refuse 'Name the new Thunderbird folder: kestrel-tree DEST'
  signal End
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
if Fit(Visible(name), '') \== name then do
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
do which = 1 to 2
  taken = destpath
  if which = 2 then taken = destpath'.sbd'
  type = PlvFileType(taken)
  if type = 2 then iterate
  if datatype(type, 'W') then,
    call Refuse 'Could not look at "'taken'": 'os2.type' (error 'type').'
  else call Refuse '"'taken'" is there already; nothing was converted.'
  signal End
end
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
/* In Thunderbird's folders, a folder beside DEST whose name differs only in
   letter case would hide one of the two. */
if inlocal then do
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

/* ---- The walk: which folders, with which names, at which places. ---- */
say yobk' Looking for *.msg files in "'source'"'gobk
n = 0
searchfailed = ''
total = Walk(source, 0)
if searchfailed \== '' then do
  failrc = 2
  say yobk' The search for *.msg files in "'searchfailed'" failed; nothing was converted.'gobk
  signal End
end
call NameFolders

/* ---- The new tree, under a temporary name beside DEST. ---- */
beside = parent
if beside == '/' then beside = ''
/* A filter character the name itself does not hold. */
filter = ''
do c = 1 to length('?#%~!')
  if pos(substr('?#%~!', c, 1), beside'/.'name reportdir) = 0 then do
    filter = substr('?#%~!', c, 1)
    leave
  end
end
made = 5
if filter \== '' then do attempt = 1 to 10
  candidate = SysTempFileName(beside'/.'name'.kestrel-tree-'copies(filter, 5), filter)
  if candidate == '' then leave
  made = SysMkDir(candidate)
  if made = 0 then tmp = candidate
  /* 5: another program took the name after it was given. */
  if made \= 5 then leave
end
if tmp == '' then do
  call Refuse 'Could not make a folder in "'parent'": 'os2.made' (error 'made').'
  signal End
end
stage = 'BUILD'
reptmp = reportdir
if reptmp == '/' then reptmp = ''
reptmp = SysTempFileName(reptmp'/.kestrel-tree-'name'.files-'copies(filter, 5), filter)
do i = 1 to n
  p = fold.i._up
  if i = 1 then fold.i._mbox = tmp'/'name
  else fold.i._mbox = fold.p._mbox'.sbd/'fold.i._final
end

converted = 0
checked = 0
checkedfolders = 0
allk = 0
unread = 0
widest = 0
do i = 1 to n
  place = fold.i._shown
  if fold.i._kids > 0 then do
    made = SysMkDir(fold.i._mbox'.sbd')
    if made \= 0 then do
      failrc = 4
      failfile = fold.i._mbox'.sbd'
      failwhy = os2.made' (error 'made')'
      leave
    end
  end
  call ConvertFolder i
  if failrc = 4 | failrc = 2 then leave
end
if failrc = 0 & unread > 0 then failrc = 1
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

/* ---- In place: DEST, then DEST.sbd, then the report. ---- */
stage = 'PLACE'
call on halt name LateHalt
moved = PlvRename(tmp'/'name, destpath)
if moved = 0 & fold.1._kids > 0 then do
  movedsbd = PlvRename(tmp'/'name'.sbd', destpath'.sbd')
  if movedsbd \= 0 then do
    call PlvRename destpath, tmp'/'name
    moved = movedsbd
    destpath = destpath'.sbd'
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
call SysRmDir tmp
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

call lineout , cr
say yobk' Converted 'n' folders with 'converted' messages into "'destpath'".'gobk
say yobk' Verified 'checked' messages in 'checkedfolders' folders: each mailbox reads back as written.'gobk
if unread > 0 then say yobk' 'unread' files could not be read (named above).'gobk
say yobk' The converted files are listed in "'report'".'gobk
if \inlocal then do
  call lineout , cr
  say yobk' To read them in Thunderbird: close Thunderbird, then move'gobk
  if fold.1._kids > 0 then say yobk' "'name'" and "'name'.sbd" from "'parent'"'gobk
  else say yobk' "'name'" from "'parent'"'gobk
  say yobk' into the Local Folders directory of your profile,'gobk
  say yobk' ~/.thunderbird/PROFILE/Mail/Local Folders/, and start Thunderbird again.'gobk
end
signal End

Refuse:
failrc = 3
say yobk' 'arg(1)gobk
return

/* The count of *.msg files at or below `dir`; every directory with some is
   recorded, its parent first, and links to directories are named. */
Walk: procedure expose fold. n searchfailed yobk gobk source controls
parse arg dir, up
here = n + 1
n = here
fold.here._dir = dir
fold.here._up = up
fold.here._kids = 0
fold.here._name = substr(dir, lastpos('/', dir) + 1)
/* A PMMail folder is kept with no messages in it, as an empty mailbox. */
fold.here._keep = translate(right(fold.here._name, 4)) == '.FLD' & length(fold.here._name) > 4
if SysFileTree(dir'/*.msg', 'msgs.', 'FO') \= 0 then searchfailed = dir
fold.here._count = msgs.0
count = msgs.0
if SysFileTree(dir'/*', 'subs.', 'DO') \= 0 then searchfailed = dir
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
  if below = 0 & \fold.first._keep then n = first - 1
  else fold.here._kids = fold.here._kids + 1
  count = count + below
end
if count > 0 | fold.here._kids > 0 then fold.here._keep = 1
return count

/* Each folder's name: its directory's without .FLD or .ACT, made one that
   Thunderbird shows as it is (Visible, Fit), and -2, -3 for a name that
   Thunderbird takes for a sibling's (letter case aside, in every script;
   in the order of the walk). Each renaming is told, with its reason. */
NameFolders:
taken. = 0
fold.1._place = ''
fold.1._shown = name
fold.1._renamed = ''
do i = 2 to n
  given = fold.i._name
  upper = translate(given)
  if length(given) > 4 & (right(upper, 4) == '.FLD' | right(upper, 4) == '.ACT') then,
    given = left(given, length(given) - 4)
  plain = given
  why = ''
  given = Visible(given)
  final = Fit(given, '')
  p = fold.i._up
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
  fold.i._renamed = ''
  if final \== plain then do
    fold.i._renamed = 'Renamed: "'Shown(substr(fold.i._dir, length(source) + 2))'" becomes folder "'final'" ('why').'
    say yobk' 'fold.i._renamed || gobk
  end
  fold.i._final = final
  if fold.p._place == '' then fold.i._place = final
  else fold.i._place = fold.p._place'/'final
  fold.i._shown = name'/'fold.i._place
end
return

/* The name `arg(1)` with what Thunderbird would hash or not list changed at
   its start and inside (the length and the end are Fit's): each byte that is
   not UTF-8 and each character it will not keep in a file name becomes "_",
   and a "_" goes in front of a name it would not list for its start. `why`
   gets the reason of the first change. */
Visible: procedure expose why hashed
parse arg nm
at = PlvUtf8Verify(nm)
if at > 0 then call Because 'it is not UTF-8'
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

/* Folder i into its mailbox, one MAILSTORE store for it, the report its list. */
ConvertFolder:
dir = fold.i._dir
relative = substr(dir, length(source) + 2)
if relative == '' then relative = '.'
/* Control characters of a directory's name are shown as '?', as those of a
   file's name are; the directory is still read under its real name. */
relative = Shown(relative)
count = fold.i._count
if SysFileTree(dir'/*.msg', 'FILES.', 'F') <> 0 then do
  failrc = 2
  failfile = dir
  return
end
store = MailOpen(fold.i._mbox, reptmp)
parse var store opened which failwhy
if opened \== 'READY' then do
  failrc = 4
  failfile = fold.i._mbox
  if which == 'LIST' then failfile = reptmp
  if opened == 'BUSY' then failwhy = 'another program is writing to it'
  return
end
heading = 'Files converted in "'relative'" into folder "'Shown(place)'":'crlf
if fold.i._renamed \== '' then heading = heading || fold.i._renamed || crlf
parse value MailListWrite(heading || cr || crlf),
  with written . failwhy
if written \== 'DONE' then do
  failrc = 4
  failfile = reptmp
  call MailClose
  return
end
k = 0
/* The whole records in the mailbox, by the name of their message file. */
records = 0
widest = 0
call Progress
do f = 1 to files.0
  parse var files.f filedate filetime filesize fileattr filepathname
  filepathname = strip(filepathname, 'B', ' ')
  filename = substr(filepathname, lastpos('/', filepathname) + 1)
  shownname = filename
  if verify(filename, controls, 'M') > 0 then,
    shownname = translate(filename, copies('?', length(controls)), controls)
  /* Shared with the other converter (kestrel.rexx, kestrel-tree.rexx): keep equal. */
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
  /* End of shared lines. */

  parse value MailMessage(dir'/'filename) with opened which
  if opened \== 'READY' then do
    unread = unread + 1
    if opened == 'OUTPUT' then,
      notice = ' Skipped PMMail file ' relative'/'shownname': it is the report itself'
    else notice = ' Could not read PMMail file ' relative'/'shownname':' which
    call charout , cr || left(notice, max(widest, length(notice)))
    call lineout , ''
    widest = 0
    iterate
  end

  /* Shared with the other converter (kestrel.rexx, kestrel-tree.rexx): keep equal. */
  k = k + 1
  /* End of shared lines. */
  allk = allk + 1
  call Progress

  /* Shared with the other converter (kestrel.rexx, kestrel-tree.rexx): keep equal. */
  /* One call writes the whole record (this header, the lines of the file
     as the mailbox holds them, the closing lines) and then the list line. */
  header = 'From -' dow month date hh':'mm':00' year || crlf || mozilla ||,
    'X-PMMail-file:' k ' ' shownname filedate ' ' filetime ' ' filesize 'bytes'crlf
  listline = k shownname ' ' filedate ' ' filetime ' ' filesize 'bytes'
  /* End of shared lines. */
  parse value MailCopy(header, listline || crlf) with copied which failwhy
  if copied == 'DONE' then do
    converted = converted + 1
    records = records + 1
    recorded.records = shownname
    iterate
  end
  if copied == 'HALTED' then signal Halt
  if copied == 'CUT' then do
    /* The record was cut away again; the file is not listed, and its number
       stays used. */
    unread = unread + 1
    notice = ' Could not read PMMail file ' relative'/'shownname 'to its end:' which failwhy'; not converted.'
    call charout , cr || left(notice, max(widest, length(notice)))
    call lineout , ''
    widest = 0
    iterate
  end
  failrc = 4
  failfile = fold.i._mbox
  if which == 'LIST' then failfile = reptmp
  leave
end
parse value MailClose() with closed which closewhy
if closed \== 'DONE' & failrc <> 4 then do
  failrc = 4
  failwhy = closewhy
  failfile = fold.i._mbox
  if which == 'LIST' then failfile = reptmp
end
call lineout , ''
if failrc = 4 then return
/* Read back, every record must be as it was written. */
parse value MailVerify() with verified record
if verified == 'VERIFIED' then do
  checked = checked + record
  checkedfolders = checkedfolders + 1
  return
end
failrc = 4
failfile = fold.i._mbox
if verified == 'FAILED' then failwhy = 'reading it back failed:' record
else if record > records then,
  failwhy = 'read back, it holds more than the' records 'messages written'
else failwhy = 'read back, message "'recorded.record'" is not as it was written'
return

/* The folder's line, rewritten in place for each message; a folder name too
   long for the screen loses its start. */
Progress:
shown = Shown(place)
progress = ' 'allk' of 'total' messages; folder "'shown'": 'k' of 'count
over = length(progress) - cols + 1
if over > 0 & over + 3 < length(place) then do
  shown = '...'substr(Shown(place), over + 4)
  progress = ' 'allk' of 'total' messages; folder "'shown'": 'k' of 'count
end
widest = max(widest, length(progress))
call charout , cr || left(progress, widest)
return

/* The text with its control characters as '?', for the screen and the report. */
Shown:
if verify(arg(1), controls, 'M') = 0 then return arg(1)
return translate(arg(1), copies('?', length(controls)), controls)

/* Removes what this run wrote: the temporary tree and the report's file. */
RemoveTemporary:
if reptmp \== '' then call SysFileDelete reptmp
if tmp == '' then return
call SysFileTree tmp'/*', 'gone.', 'FSO'
do g = 1 to gone.0
  call SysFileDelete gone.g
end
call SysFileTree tmp'/*', 'gone.', 'DSO'
do g = gone.0 to 1 by -1
  call SysRmDir gone.g
end
call SysRmDir tmp
return

End:
if failrc <> 0 then exit failrc
exit 0

Usage:
say 'Usage: kestrel-tree [OPTION]... DEST'
say 'Run in a PMMail directory: converts it and every directory below it that'
say 'holds *.msg files (any letter case) into the new Thunderbird folder DEST,'
say 'keeping every folder''s name and place: the mailbox DEST and the directory'
say 'DEST.sbd in the layout of Thunderbird''s Local Folders. DEST is the rest of'
say 'the argument string after the options (blanks and all); nothing is written'
say 'inside the PMMail directory. Each mailbox holds what kestrel writes there.'
say ''
say 'Options, before DEST:'
say '  --read      give every converted message Thunderbird''s read flag'
say '              (without it they arrive unread)'
say '  -h, --help  show this text'
say '  --version   show the version of kestrel-tree and of its REXX interpreter'
say '  --          end of the options (for a DEST that begins with "-")'
say ''
say 'Return codes: 0 done; 1 some message files could not be read (each is'
say 'named, the tree is made without them); 2 a search failed; 3 DEST cannot be'
say 'used, or an option is unknown (nothing is written); 4 a write failed;'
say '130 Ctrl+C. More in: man kestrel-tree.'
exit 0

Version:
parse version interpreter
say 'kestrel-tree 1.0.0 (REXX interpreter' interpreter')'
exit 0

Halt:
/* A second Ctrl+C must not stop the clean-up. */
call on halt name LateHalt
call lineout , ''
if stage == 'BUILD' then do
  call MailClose
  call RemoveTemporary
  say 'Ctrl+Break pressed. Stopped in folder "'Shown(place)'".'
  say 'The unfinished tree was removed; nothing was written.'
end
else say 'Ctrl+Break pressed. Exiting... Nothing was written.'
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
if stage == 'BUILD' then do
  stage = 'FAILED'
  call MailClose
  call RemoveTemporary
end
say errtype 'on line' line '(rc =' err'):'
say '  'Errortext(err)
say errtype 'on line' line':'
if SourceLine() = 0 then source = ''
else source = SourceLine(line)
say '  Source line: "'source'"'
say '  PLEASE REPORT THIS TO' reportto
exit err
