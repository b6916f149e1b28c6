# cmake -DIN=file -DOUT=file [-DPROJECT_VERSION=x.y] -P crlf.cmake: the text of IN, with
# @PROJECT_VERSION@ replaced when it is given, and each line ending CR LF.
file(READ ${IN} text)
if(DEFINED PROJECT_VERSION)
  string(CONFIGURE "${text}" text @ONLY)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
