/* sum: adds the numbers given; the return code is 1 when one is not a number. */
parse arg numbers
total = 0
do i = 1 to words(numbers)
  n = word(numbers, i)
  if \datatype(n, 'N') then do
    say 'sum:' n 'is not a number'
    exit 1
  end
  total = total + n
end
say total
exit 0
