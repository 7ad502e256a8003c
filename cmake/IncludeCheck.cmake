# Fails when a source under ROOT includes a file by a path that climbs out of
# its own folder ("../"). Such an include would reach a folder of another
# layer past the include roots that keep the layers apart.
# cmake -DROOT=<src folder> -P IncludeCheck.cmake
file(GLOB_RECURSE sources ${ROOT}/*.h ${ROOT}/*.cpp)
set(found "")
foreach(source ${sources})
  file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][.][.]/")
  if(lines)
    file(RELATIVE_PATH name ${ROOT} ${source})
    foreach(line ${lines})
      string(APPEND found "\n  ${name}: ${line}")
    endforeach()
  endif()
endforeach()
if(found)
  message(FATAL_ERROR "Includes that climb out of their folder (name the header from its layer's root, "
                      "e.g. \"core/member/capacity.h\", instead):${found}")
endif()
