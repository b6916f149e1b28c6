# The README that make install and the package put in share/doc/qordan: README.md for the
# people who use the installed programs, less what is about the source folder (cloning and
# building, installing) and with the example's installed place in its stead.
file(READ ${PROJECT_SOURCE_DIR}/README.md readme)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)

# Cuts README.md from the heading `from` up to the heading `to` (to its end when empty); fails the configure when
# README.md no longer has them, so that a changed README is never shipped half cut.
function(users_readme_cut from to)
  string(FIND "${readme}" "\n${from}\n" start)
  if(to STREQUAL "")
    string(LENGTH "${readme}" end)
  else()
    string(FIND "${readme}" "\n${to}\n" end)
  endif()
  if(start LESS 0 OR end LESS start)
    message(FATAL_ERROR "README.md: no '${from}' before '${to}' for the users' README "
                        "(package/users-readme.cmake)")
  endif()
  math(EXPR start "${start} + 1")  # the line feed before the heading stays
  string(SUBSTRING "${readme}" 0 ${start} before)
  if(NOT to STREQUAL "")
    math(EXPR end "${end} + 1")
  endif()
  string(SUBSTRING "${readme}" ${end} -1 after)
  set(readme "${before}${after}" PARENT_SCOPE)
endfunction()

function(users_readme_replace old new)
  string(FIND "${readme}" "${old}" at)
  if(at LESS 0)
    message(FATAL_ERROR "README.md: no '${old}' for the users' README "
                        "(package/users-readme.cmake)")
  endif()
  string(REPLACE "${old}" "${new}" readme "${readme}")
  set(readme "${readme}" PARENT_SCOPE)
endfunction()

users_readme_cut("## First steps" "## Open the table")
users_readme_cut("## Install" "## Convert")
users_readme_cut("## More" "")
users_readme_replace(" Building\nthem, their tests and how they work inside are in the developers' guide, [HACKING.md](HACKING.md)." "")
users_readme_replace("## Open the table\n" "## Try it

The example database of the manual is installed with the programs, in
/usr/share/doc/qordan/examples (/usr/local/share/doc/qordan/examples after make install).
Copied into a folder `examples` beside you, it converts, and every command of the next
section then works as written:

```
mkdir -p examples && cp /usr/share/doc/qordan/examples/customers.* examples/
qordan examples/customers          # examples/CUSTOMERS.DBF and CUSTOMERS.cpg
qordanman                          # the reference manual; Esc quits
```

`man qordan` and `man qordanman` are the manual pages; `qordan --help` prints a short usage.
In bash, Tab completes qordan's argument to the base names of the .hdr files (the path
without .hdr), and its options.

## Open the table
")
users_readme_replace("From the source folder, after `build/qordan examples/customers`:" "In the folder that holds `examples`, after `qordan examples/customers`:")
file(WRITE ${PROJECT_BINARY_DIR}/package/README.md "${readme}")
