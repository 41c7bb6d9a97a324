# The build's copy of datavalkore/ beside the program: every file refreshed,
# except a score.txt already there; a missing score.txt is copied.
#   cmake -DCOPY=platform/sdl/copy_data.cmake -DWORK=DIR -P copy_data_test.cmake
set(src ${WORK}/src)
set(dst ${WORK}/dst)
file(REMOVE_RECURSE ${WORK})
file(WRITE ${src}/score.txt " 1000 \r\n")
file(WRITE ${src}/alien.gif "new alien")
file(WRITE ${src}/sub/tune.wav "tune")
file(WRITE ${dst}/score.txt " 4242 \r\n")
file(WRITE ${dst}/alien.gif "old alien")

function(copy)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSRC=${src} -DDST=${dst} -P ${COPY} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the copy failed: ${rc}")
  endif()
endfunction()

# Compared byte for byte (file(READ) as text would drop the CR).
function(expect path content)
  file(READ ${path} got HEX)
  string(HEX "${content}" want)
  if(NOT got STREQUAL want)
    message(FATAL_ERROR "${path}: ${got}, expected ${want} (hex)")
  endif()
endfunction()

copy()
expect(${dst}/score.txt " 4242 \r\n")  # the player's hall of fame stays
expect(${dst}/alien.gif "new alien")
expect(${dst}/sub/tune.wav "tune")

file(REMOVE ${dst}/score.txt)
copy()
expect(${dst}/score.txt " 1000 \r\n")
