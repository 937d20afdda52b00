/* The least a program of kestrel's design can do for each message: REXX runs
   the loop, the mail-store package copies. The files are found with
   SysFileTree, and each one is read with MailMessage and copied with MailCopy
   behind one fixed header, with one fixed list line; no progress line, no
   dates, no checks of what the calls answer. What kestrel does beyond this is
   the cost of its own decisions and its screen. */
crlf = '0d0a'x
header = 'From - Mon Jan 01 00:00:00 1996'crlf ||,
  'X-Mozilla-Status: 0000'crlf'X-Mozilla-Status2: 00000000'crlf ||,
  'X-PMMail-file: 1  ABCDEFG.MSG 01/01/96  00:00A  4000 bytes'crlf
listline = '1 ABCDEFG.MSG  01/01/96  00:00A  4000 bytes'crlf
call SysFileTree '*.msg', 'FILES.', 'F'
call MailOpen 'converted.msgs', 'converted.files'
do f = 1 to files.0
  parse var files.f . . . . name
  name = strip(name)
  name = substr(name, lastpos('/', name) + 1)
  call MailMessage name
  call MailCopy header, listline, name
end
call MailClose
