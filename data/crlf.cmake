# Copies a text file of the demo game with carriage return and line feed at
# every line end, the form the game's tokenizer counts lines and ends line
# comments by. Run as: cmake -DIN=<source> -DOUT=<target> -P crlf.cmake
file(READ "${IN}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${OUT}.part" "${text}")
file(RENAME "${OUT}.part" "${OUT}")
