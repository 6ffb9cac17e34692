# Run by CPack on the staged files of the Debian package, before it is made: Debian wants the
# licence as the package's copyright file, a changelog, and manual pages compressed, none of
# which a plain installation needs.
file(GLOB_RECURSE licences ${CPACK_TEMPORARY_DIRECTORY}/LICENSE)
list(FILTER licences INCLUDE REGEX "/share/doc/lumetra/LICENSE$")
foreach(licence ${licences})
  get_filename_component(doc ${licence} DIRECTORY)
  file(RENAME ${licence} ${doc}/copyright)
  execute_process(COMMAND date -u -R -d ${CPACK_LUMETRA_RELEASE_DATE} OUTPUT_VARIABLE date
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  file(WRITE ${doc}/changelog "lumetra (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium

  * Release ${CPACK_PACKAGE_VERSION}.

 -- ${CPACK_PACKAGE_CONTACT}  ${date}
")
  execute_process(COMMAND gzip -9n ${doc}/changelog COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(GLOB_RECURSE pages ${CPACK_TEMPORARY_DIRECTORY}/*.[1-9])
list(FILTER pages INCLUDE REGEX "/share/man/man[1-9]/[^/]+$")
foreach(page ${pages})
  execute_process(COMMAND gzip -9n ${page} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
