# The quickest converter a shell user would write: for each file named on
# standard input as "MTIME PATH" (peer_mawk.sh makes the list), a "From -" line with
# the file's time, the file itself with every body line that matches ^>*From
# given one more ">", and a blank line.
{
  mtime = $1
  path = substr($0, length($1) + 2)
  print "From - " strftime("%a %b %e %H:%M:%S %Y", mtime, 1)
  while ((getline line < path) > 0) {
    if (line ~ /^>*From /) line = ">" line
    print line
  }
  close(path)
  print ""
}
