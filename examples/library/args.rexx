/* args: shows the argument string exactly as the program receives it. */
say 'Argument count:' arg()
if arg() > 0 then say 'Argument string: [' || arg(1) || ']'
do i = 1 to words(arg(1))
  say '  word' i || ':' word(arg(1), i)
end
exit 0
