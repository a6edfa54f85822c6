# Script mode (cmake -P): a manual page of docs/ in HTML, for the Windows zip, which has no man.
#   cmake -DMANDOC=mandoc -DPAGE=docs/NAME.S -DOUTPUT=doc/NAME.html -DPAGES=A.1,B.5,... -P this
# mandoc links the cross-references of mdoc pages only (-O man=...). Ours are man(7) pages,
# whose references are `.BR NAME (S)`, which mandoc prints as <b>NAME</b>(S): those that name
# one of PAGES become links to its file beside this one, as mandoc's own links are written.
# The others (faketime, rand) are no page of ours, and stay text.
foreach(variable MANDOC PAGE OUTPUT PAGES)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "ManualHtml.cmake: ${variable} is not set")
    endif()
endforeach()

execute_process(COMMAND ${MANDOC} -T html ${PAGE}
                OUTPUT_VARIABLE html ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR html STREQUAL "")
    message(FATAL_ERROR "mandoc -T html ${PAGE} failed (${status}): ${errors}")
endif()

string(REPLACE "," ";" pages "${PAGES}")
foreach(page IN LISTS pages)
    string(REGEX REPLACE "\\.[^.]*$" "" name "${page}")
    string(REGEX REPLACE "^.*\\." "" section "${page}")
    string(REPLACE "<b>${name}</b>(${section})"
                   "<a class=\"Xr\" href=\"${name}.html\">${name}(${section})</a>" html "${html}")
endforeach()
file(WRITE ${OUTPUT} "${html}")
