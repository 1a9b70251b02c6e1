# Signs the staged sample firmware sets with the build's own key, made on the
# first build: the private key stays in the build's signing folder, outside
# the staged installation; only its public twin is staged into keys/.
# Called with -DTOOL=<k7q2tool> -DKEY=<private key file> -DDIST=<staged folder>,
# and -DEMULATOR=<runner> when the tool is built for another system (Wine).
get_filename_component(key_folder ${KEY} DIRECTORY)
if(NOT EXISTS ${KEY})
    file(MAKE_DIRECTORY ${key_folder})
    execute_process(COMMAND ${EMULATOR} ${TOOL} keygen ${KEY} --log ${key_folder}/k7q2tool.log
        RESULT_VARIABLE made OUTPUT_QUIET)
    if(NOT made EQUAL 0)
        message(FATAL_ERROR "k7q2tool keygen ${KEY} failed")
    endif()
endif()
file(MAKE_DIRECTORY ${DIST}/keys)
configure_file(${KEY}.pub ${DIST}/keys/k7q2-build-samples.pub COPYONLY)
file(GLOB sets LIST_DIRECTORIES true ${DIST}/internal_upg/* ${DIST}/internal_special_upg/*)
foreach(set ${sets})
    if(IS_DIRECTORY ${set})
        execute_process(COMMAND ${EMULATOR} ${TOOL} sign ${set} --key ${KEY} --log ${key_folder}/k7q2tool.log
            RESULT_VARIABLE signed OUTPUT_QUIET)
        if(NOT signed EQUAL 0)
            message(FATAL_ERROR "k7q2tool sign ${set} failed")
        endif()
    endif()
endforeach()
