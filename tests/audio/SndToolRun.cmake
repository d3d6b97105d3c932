# What the sndtool scripts share: running it with an exit code wanted, and looking for text in
# what it printed.
function(run expect_rc)
  execute_process(COMMAND ${SNDTOOL} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL expect_rc)
    message(FATAL_ERROR "sndtool ${ARGN}: exit ${rc}, wanted ${expect_rc}\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

function(expect text)
  string(FIND "${out}" "${text}" at)
  if(at LESS 0)
    message(FATAL_ERROR "wanted \"${text}\" in:\n${out}")
  endif()
endfunction()

# A file's size must not change across a failed run (outputs go through a temporary file).
function(expect_unchanged path before)
  file(SIZE ${path} after)
  if(NOT before EQUAL after)
    message(FATAL_ERROR "a failed run changed ${path}")
  endif()
  if(EXISTS ${path}.tmp)
    message(FATAL_ERROR "the temporary file of ${path} was left behind")
  endif()
endfunction()
