# Script mode (cmake -P): a manual page of docs/ in HTML, for the Windows zip, which has no man.
#   cmake -DMANDOC=mandoc -DPAGE=docs/NAME.S -DWINDOWS_PAGE=doc-source/NAME.S
#         -DOUTPUT=doc/NAME.html -DPAGES=A.1,B.5,... -DSTYLE=bistabil.css -P this
# First the page's Windows text, written to WINDOWS_PAGE: one source makes both. What only a
# Linux reader is shown stands between two comments, which man passes over,
#   .\" linux
#   ...
#   .\" end
# and the Windows page leaves it out; what only a Windows reader is shown, an example in
# cmd.exe's terms most often, stands in a block that man ignores,
#   .\" windows
#   .ig
#   ...
#   ..
# which the Windows page shows. The HTML links STYLE, the zip's stylesheet beside it.
# mandoc links the cross-references of mdoc pages only (-O man=...). Ours are man(7) pages,
# whose references are `.BR NAME (S)`, which mandoc prints as <b>NAME</b>(S): those that name
# one of PAGES become links to its file beside this one, as mandoc's own links are written.
# The others (faketime, rand) are no page of ours, and stay text.
cmake_minimum_required(VERSION 3.25)  # the project's policies, which a script lacks
foreach(variable MANDOC PAGE WINDOWS_PAGE OUTPUT PAGES STYLE)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "ManualHtml.cmake: ${variable} is not set")
    endif()
endforeach()

file(READ ${PAGE} rest)
set(windows "")
while(TRUE)
    string(FIND "${rest}" "\n.\\\" linux\n" linux)
    string(FIND "${rest}" "\n.\\\" windows\n.ig\n" shown)
    if(linux EQUAL -1 AND shown EQUAL -1)
        break()
    endif()
    if(shown EQUAL -1 OR (NOT linux EQUAL -1 AND linux LESS shown))
        set(start ${linux})
        set(marker "\n.\\\" linux\n")
        set(closing "\n.\\\" end\n")
        set(keep FALSE)
    else()
        set(start ${shown})
        set(marker "\n.\\\" windows\n.ig\n")
        set(closing "\n..\n")
        set(keep TRUE)
    endif()
    string(LENGTH "${marker}" length)
    math(EXPR inside "${start} + ${length}")
    string(SUBSTRING "${rest}" 0 ${start} before)
    string(SUBSTRING "${rest}" ${inside} -1 rest)
    string(FIND "${rest}" "${closing}" end)
    if(end EQUAL -1)
        message(FATAL_ERROR "${PAGE}: a block that starts at character ${start} does not end")
    endif()
    string(SUBSTRING "${rest}" 0 ${end} block)
    string(LENGTH "${closing}" length)
    math(EXPR after "${end} + ${length}")
    string(SUBSTRING "${rest}" ${after} -1 rest)
    string(APPEND windows "${before}")
    if(keep)
        string(APPEND windows "\n${block}")
    endif()
    set(rest "\n${rest}")
endwhile()
string(APPEND windows "${rest}")
file(WRITE ${WINDOWS_PAGE} "${windows}")

execute_process(COMMAND ${MANDOC} -T html -O style=${STYLE} ${WINDOWS_PAGE}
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
# In an example (.EX, no-fill), a line that starts with blanks breaks the one before it, and
# mandoc writes that break as a <br/> on a line of its own: inside <pre>, where the line feeds
# show already, each such line would be followed by an empty one.
set(rest "${html}")
set(html "")
while(TRUE)
    string(FIND "${rest}" "<pre>" start)
    if(start EQUAL -1)
        break()
    endif()
    string(SUBSTRING "${rest}" 0 ${start} before)
    string(SUBSTRING "${rest}" ${start} -1 rest)
    string(FIND "${rest}" "</pre>" end)
    if(end EQUAL -1)
        message(FATAL_ERROR "${PAGE}: a <pre> that mandoc did not end")
    endif()
    string(SUBSTRING "${rest}" 0 ${end} block)
    string(SUBSTRING "${rest}" ${end} -1 rest)
    string(REPLACE "\n<br/>\n" "\n" block "${block}")
    # mandoc indents the </pre> of an indented example, which would show a last line of blanks.
    string(REGEX REPLACE "\n[ ]+$" "\n" block "${block}")
    string(APPEND html "${before}${block}")
endwhile()
string(APPEND html "${rest}")
file(WRITE ${OUTPUT} "${html}")
