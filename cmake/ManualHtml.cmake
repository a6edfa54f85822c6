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

# Cuts TEXT at its first OPEN and the first CLOSE after that: what stands before, inside and
# after, the markers in none of them; FOUND is false where TEXT holds no OPEN.
function(bistabil_cut text open close found before inside after)
    set(${found} FALSE PARENT_SCOPE)
    string(FIND "${text}" "${open}" at)
    if(at EQUAL -1)
        return()
    endif()
    string(LENGTH "${open}" length)
    math(EXPR from "${at} + ${length}")
    string(SUBSTRING "${text}" ${from} -1 rest)
    string(FIND "${rest}" "${close}" to)
    if(to EQUAL -1)
        string(STRIP "${open}" shown)
        message(FATAL_ERROR "${PAGE}: a block opened by '${shown}' does not end")
    endif()
    string(SUBSTRING "${text}" 0 ${at} head)
    string(SUBSTRING "${rest}" 0 ${to} body)
    string(LENGTH "${close}" length)
    math(EXPR to "${to} + ${length}")
    string(SUBSTRING "${rest}" ${to} -1 tail)
    set(${found} TRUE PARENT_SCOPE)
    set(${before} "${head}" PARENT_SCOPE)
    set(${inside} "${body}" PARENT_SCOPE)
    set(${after} "${tail}" PARENT_SCOPE)
endfunction()

# VAR with each OPEN ... CLOSE block left out, or with KEEP its inside kept. Both markers are
# whole lines: the line feed that CLOSE ends in goes back, for an OPEN right after it.
function(bistabil_unblock var open close keep)
    set(rest "${${var}}")
    set(done "")
    while(TRUE)
        bistabil_cut("${rest}" "${open}" "${close}" found before inside rest)
        if(NOT found)
            break()
        endif()
        string(APPEND done "${before}")
        if(keep)
            string(APPEND done "\n${inside}")
        endif()
        set(rest "\n${rest}")
    endwhile()
    set(${var} "${done}${rest}" PARENT_SCOPE)
endfunction()

file(READ ${PAGE} windows)
bistabil_unblock(windows "\n.\\\" linux\n" "\n.\\\" end\n" FALSE)
bistabil_unblock(windows "\n.\\\" windows\n.ig\n" "\n..\n" TRUE)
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
    bistabil_cut("${rest}" "<pre>" "</pre>" found before block rest)
    if(NOT found)
        break()
    endif()
    string(REPLACE "\n<br/>\n" "\n" block "${block}")
    # mandoc indents the </pre> of an indented example, which would show a last line of blanks.
    string(REGEX REPLACE "\n[ ]+$" "\n" block "${block}")
    string(APPEND html "${before}<pre>${block}</pre>")
endwhile()
string(APPEND html "${rest}")
file(WRITE ${OUTPUT} "${html}")
