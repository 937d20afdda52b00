/* The least a REXX program can do for each message of a folder: find the
   files, then open each one, read it with one CHARIN of a block, write the
   block to the mailbox with one CHAROUT, close it. What kestrel does beyond
   this is the cost of its own work. (Messages over one block are cut.) */
call SysFileTree '*.msg', 'FILES.', 'F'
call stream 'converted.msgs', 'C', 'OPEN WRITE'
do f = 1 to files.0
  parse var files.f . . . . name
  name = strip(name)
  name = substr(name, lastpos('/', name) + 1)
  call stream name, 'C', 'OPEN READ'
  call charout 'converted.msgs', charin(name, , 65536)
  call stream name, 'C', 'CLOSE'
end
call stream 'converted.msgs', 'C', 'CLOSE'
