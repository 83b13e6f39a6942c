# Run at install time (see install(CODE) in CMakeLists.txt): leaves the installed library
# stripped, its debug info in <libdir>/.debug/<name>.debug, where gdb looks for the file that the
# library's debug link names, the way distributions ship a package's debug symbols apart.
#   RIDE_OBJCOPY: objcopy; RIDE_BUILT: the library in the build tree; RIDE_INSTALLED: its copy.
get_filename_component(dir "${RIDE_INSTALLED}" DIRECTORY)
get_filename_component(name "${RIDE_INSTALLED}" NAME)
set(debug "${dir}/.debug/${name}.debug")

# install(TARGETS) copies the library only when its time differs from the built one's; the
# stripped copy takes that time back, so an unchanged library is neither copied nor stripped
# again (and a host built against the prefix relinks nothing). A copy as large as the built
# library is one install(TARGETS) has just made.
file(SIZE "${RIDE_BUILT}" built_size)
file(SIZE "${RIDE_INSTALLED}" installed_size)
if(EXISTS "${debug}" AND NOT installed_size EQUAL built_size)
  return()
endif()

file(MAKE_DIRECTORY "${dir}/.debug")
message(STATUS "Splitting debug info: ${debug}")
execute_process(COMMAND "${RIDE_OBJCOPY}" --only-keep-debug --compress-debug-sections=zlib
                        "${RIDE_BUILT}" "${debug}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objcopy could not keep the debug info of ${RIDE_BUILT} (${rc})")
endif()
# In place, so the copy keeps the mode install(TARGETS) gave it.
execute_process(COMMAND "${RIDE_OBJCOPY}" --strip-unneeded "--add-gnu-debuglink=${debug}" "${RIDE_INSTALLED}"
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objcopy could not strip ${RIDE_INSTALLED} (${rc})")
endif()
execute_process(COMMAND touch -r "${RIDE_BUILT}" "${RIDE_INSTALLED}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not give ${RIDE_INSTALLED} the built library's time (${rc})")
endif()
