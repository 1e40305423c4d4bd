# One end-to-end run of the player, as a CTest script:
#   cmake -DPLAYER=<exe> -DPACKER=<quazel-pack> -DGAMES=<games folder> -DWORK=<scratch folder>
#         [-DGAME=<game folder copied into WORK, under GAMES or absolute>]
#         [-DPACK=<game folder packed into WORK/ARCHIVE>] [-DNEEDS_DISPLAY=ON]
#         [-DARCHIVE=<archive name>] [-DARGS=<arguments separated by '|'>]
#         -DEXPECT_CODE=<exit code> -DEXPECT_ERROR=<first "[!] " line without its line end, or NONE>
#         [-DEXPECT_ERROR_MATCHES=<regular expression the first "[!] " line matches, in place of EXPECT_ERROR>]
#         [-DEXPECT_ERRORS_AT_MOST=<"[!] " lines printed at most>]
#         [-DEXPECT_LINE=<lines that must be printed, separated by '|'>] [-DEXPECT_BLOCK=<file under GAMES/expected>]
#         [-DEXPECT_ONCE=<lines that must be printed exactly once, separated by '|'>]
#         [-DEXPECT_ORDER=<lines that must be printed in this order, separated by '|'>]
#         [-DREJECT_TEXT=<text that must not be printed>] [-DEXPECT_WAV=<WAV file the run leaves in WORK>]
#         [-DEXPECT_LOUD=<least peak> -DWAV_PEAK=<the wav_peak tool>]
#         [-DEXPECT_OUTPUT=<file of sound the run leaves in WORK, of any form>]
#         [-DCHECK_WAV=<command, arguments separated by '|', run with the WAV or OUTPUT file added>]
#         [-DEXPECT_TGA=<TGA file the run leaves in WORK> -DEXPECT_PIXELS=<x,y,BBGGRRAA separated by '|'>]
#         [-DMEASURE=<the run_measured tool> -DMEASURE_FROM=<text> [-DEXPECT_PEAK_MB=<most>] [-DEXPECT_WITHIN_CPU_MS=<most>]]
#         [-DADDRESS_SPACE_MB=<the run's address space, through prlimit>] [-DADDRESS_SPACE_KB=<the same in KB, as ulimit -v>]
#         [-DCORE=<alone|busy> -DON_ONE_CORE=<the on_one_core.sh script>]
#         -P run_player.cmake
# A ';' in an expected line is written "<semicolon>". The player runs in WORK, which is emptied
# first. A case that needs a display is skipped without one.

if(NEEDS_DISPLAY AND "$ENV{DISPLAY}" STREQUAL "")
  message(STATUS "no display to open a window on")
  return()
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
if(GAME AND IS_ABSOLUTE "${GAME}")
  file(COPY "${GAME}/" DESTINATION "${WORK}")
elseif(GAME)
  file(COPY "${GAMES}/${GAME}/" DESTINATION "${WORK}")
endif()
if(PACK)
  execute_process(COMMAND "${PACKER}" "${GAMES}/${PACK}" "${WORK}/${ARCHIVE}" RESULT_VARIABLE packed)
  if(NOT packed EQUAL 0)
    message(FATAL_ERROR "could not pack ${PACK} into ${ARCHIVE}")
  endif()
endif()

set(arguments "")
if(DEFINED ARGS AND NOT ARGS STREQUAL "")
  string(REPLACE "|" ";" arguments "${ARGS}")
endif()
set(command "${PLAYER}" ${arguments})
if(ADDRESS_SPACE_MB)
  math(EXPR address_space "${ADDRESS_SPACE_MB} * 1024 * 1024")
  set(command prlimit --as=${address_space} -- ${command})
elseif(ADDRESS_SPACE_KB)
  math(EXPR address_space "${ADDRESS_SPACE_KB} * 1024")
  set(command prlimit --as=${address_space} -- ${command})
endif()
if(MEASURE)
  if(NOT MEASURE_FROM STREQUAL "")
    set(command "${MEASURE}" --from "${MEASURE_FROM}" ${command})
  else()
    set(command "${MEASURE}" ${command})
  endif()
endif()
if(CORE)
  set(command bash "${ON_ONE_CORE}" ${CORE} ${command})
endif()
execute_process(COMMAND ${command}
                WORKING_DIRECTORY "${WORK}"
                RESULT_VARIABLE code
                OUTPUT_VARIABLE output
                ERROR_VARIABLE errors)

set(failures "")
if(NOT code STREQUAL "${EXPECT_CODE}")
  string(APPEND failures "exit code ${code}, expected ${EXPECT_CODE}\n")
endif()

# The first error line.
set(first "NONE")
string(REGEX MATCH "(^|\n)\\[!\\] [^\n]*" match "${output}")
if(match)
  string(REGEX REPLACE "^\n" "" first "${match}")
endif()
string(REPLACE "<semicolon>" ";" expected_error "${EXPECT_ERROR}")
if(DEFINED EXPECT_ERROR_MATCHES)
  if(NOT first MATCHES "${EXPECT_ERROR_MATCHES}")
    string(APPEND failures "first error line '${first}', expected one matching '${EXPECT_ERROR_MATCHES}'\n")
  endif()
elseif(NOT first STREQUAL "${expected_error}")
  string(APPEND failures "first error line '${first}', expected '${expected_error}'\n")
endif()
if(DEFINED EXPECT_ERRORS_AT_MOST)
  string(REGEX MATCHALL "(^|\n)\\[!\\] " error_lines "${output}")
  list(LENGTH error_lines error_count)
  if(error_count GREATER EXPECT_ERRORS_AT_MOST)
    string(APPEND failures "${error_count} error lines, at most ${EXPECT_ERRORS_AT_MOST} expected\n")
  endif()
endif()

# Peak memory and time, as the measuring tool gave them.
if(MEASURE)
  string(REGEX MATCH "measured: peak ([0-9]+) KB, (-?[0-9]+) ms, processor ([0-9]+) ms, main thread (-?[0-9]+) ms"
         measured "${errors}")
  if(NOT measured)
    string(APPEND failures "no measurement of the run\n")
  else()
    math(EXPR peak_mb "${CMAKE_MATCH_1} / 1024")
    set(elapsed_ms ${CMAKE_MATCH_2})
    set(processor_ms ${CMAKE_MATCH_3})
    set(main_ms ${CMAKE_MATCH_4})
    message(STATUS "peak ${peak_mb} MB, ${elapsed_ms} ms on the clock, ${processor_ms} ms of processor, ${main_ms} ms of the main thread's")
    if(DEFINED EXPECT_PEAK_MB AND peak_mb GREATER EXPECT_PEAK_MB)
      string(APPEND failures "peak memory ${peak_mb} MB, at most ${EXPECT_PEAK_MB} MB expected\n")
    endif()
    if(DEFINED EXPECT_WITHIN_CPU_MS AND (main_ms LESS 0 OR main_ms GREATER EXPECT_WITHIN_CPU_MS))
      string(APPEND failures "ended ${main_ms} ms of the main thread's processor time after '${MEASURE_FROM}', at most ${EXPECT_WITHIN_CPU_MS} ms expected\n")
    endif()
  endif()
endif()

if(DEFINED EXPECT_LINE)
  string(REPLACE "|" ";" lines "${EXPECT_LINE}")
  foreach(line IN LISTS lines)
    string(REPLACE "<semicolon>" ";" line "${line}")
    string(FIND "\n${output}" "\n${line}\n" at)
    if(at EQUAL -1)
      string(APPEND failures "missing line '${line}'\n")
    endif()
  endforeach()
endif()

if(DEFINED EXPECT_ONCE)
  string(REPLACE "|" ";" lines "${EXPECT_ONCE}")
  foreach(line IN LISTS lines)
    string(REPLACE "<semicolon>" ";" line "${line}")
    string(FIND "\n${output}" "\n${line}\n" first)
    string(FIND "\n${output}" "\n${line}\n" last REVERSE)
    if(first EQUAL -1)
      string(APPEND failures "missing line '${line}'\n")
    elseif(NOT first EQUAL last)
      string(APPEND failures "line '${line}' printed more than once\n")
    endif()
  endforeach()
endif()

if(DEFINED EXPECT_ORDER)
  string(REPLACE "|" ";" lines "${EXPECT_ORDER}")
  set(rest "\n${output}")
  foreach(line IN LISTS lines)
    string(REPLACE "<semicolon>" ";" line "${line}")
    string(FIND "${rest}" "\n${line}\n" at)
    if(at EQUAL -1)
      string(APPEND failures "missing line '${line}' (in its order)\n")
      break()
    endif()
    string(LENGTH "\n${line}" skip)
    math(EXPR at "${at} + ${skip}")
    string(SUBSTRING "${rest}" ${at} -1 rest)
  endforeach()
endif()

if(DEFINED EXPECT_BLOCK)
  file(READ "${GAMES}/expected/${EXPECT_BLOCK}" block)
  string(FIND "${output}" "${block}" at)
  if(at EQUAL -1)
    string(APPEND failures "missing the text of expected/${EXPECT_BLOCK}\n")
  endif()
endif()

if(DEFINED REJECT_TEXT)
  string(FIND "${output}" "${REJECT_TEXT}" at)
  if(NOT at EQUAL -1)
    string(APPEND failures "printed '${REJECT_TEXT}'\n")
  endif()
endif()

# A finished capture: RIFF/WAVE, PCM 16-bit stereo at 48000 Hz, both sizes written and matching
# the file, and some sound data.
function(read_u32 hex at out)
  string(SUBSTRING "${hex}" ${at} 8 le)
  set(be "")
  foreach(i 6 4 2 0)
    string(SUBSTRING "${le}" ${i} 2 byte)
    string(APPEND be "${byte}")
  endforeach()
  math(EXPR value "0x${be}")
  set(${out} ${value} PARENT_SCOPE)
endfunction()
if(DEFINED EXPECT_WAV)
  if(NOT EXISTS "${WORK}/${EXPECT_WAV}")
    string(APPEND failures "no file ${EXPECT_WAV}\n")
  else()
    file(SIZE "${WORK}/${EXPECT_WAV}" size)
    file(READ "${WORK}/${EXPECT_WAV}" header LIMIT 44 HEX)
    string(SUBSTRING "${header}" 0 24 tags)
    string(SUBSTRING "${header}" 40 40 format)
    read_u32("${header}" 8 riff)
    read_u32("${header}" 80 data)
    math(EXPR riff_expected "${size} - 8")
    math(EXPR data_expected "${size} - 44")
    # "RIFF" size "WAVEfmt ", then 16, PCM, 2 channels, 48000, 192000, 4, 16 bits, "data".
    if(NOT tags MATCHES "^52494646........57415645$" OR
       NOT format STREQUAL "0100020080bb000000ee02000400100064617461" OR
       NOT riff EQUAL riff_expected OR NOT data EQUAL data_expected OR data EQUAL 0)
      string(APPEND failures "${EXPECT_WAV} is not a finished capture (${size} bytes: ${header})\n")
    endif()
  endif()
endif()

# Sound in the capture: some sample at least this loud.
if(DEFINED EXPECT_LOUD AND EXISTS "${WORK}/${EXPECT_WAV}")
  execute_process(COMMAND "${WAV_PEAK}" "${WORK}/${EXPECT_WAV}" ${EXPECT_LOUD}
                  RESULT_VARIABLE loud OUTPUT_VARIABLE peak ERROR_VARIABLE peak)
  if(NOT loud EQUAL 0)
    string(APPEND failures "${EXPECT_WAV} is quieter than ${EXPECT_LOUD}: ${peak}")
  endif()
endif()

# What a sound device wrote, in its own form: only its check reads it.
if(DEFINED EXPECT_OUTPUT)
  if(NOT EXISTS "${WORK}/${EXPECT_OUTPUT}")
    string(APPEND failures "no file ${EXPECT_OUTPUT}\n")
  endif()
  set(EXPECT_WAV ${EXPECT_OUTPUT})
endif()

# A check of the capture's sound: a command run in WORK after the player, which must exit 0; it
# finds what the player printed in WORK/player.log.
if(DEFINED CHECK_WAV AND EXISTS "${WORK}/${EXPECT_WAV}")
  file(WRITE "${WORK}/player.log" "${output}")
  string(REPLACE "|" ";" check "${CHECK_WAV}")
  execute_process(COMMAND ${check} "${WORK}/${EXPECT_WAV}" WORKING_DIRECTORY "${WORK}"
                  RESULT_VARIABLE checked OUTPUT_VARIABLE said ERROR_VARIABLE said)
  message(STATUS "${said}")
  if(NOT checked EQUAL 0)
    string(APPEND failures "${EXPECT_WAV} does not hold the expected sound: ${said}")
  endif()
endif()

# An uncompressed true-colour TGA of 32 bits, rows top down, of exactly its pixels; the listed
# pixels hold their bytes.
if(DEFINED EXPECT_TGA)
  if(NOT EXISTS "${WORK}/${EXPECT_TGA}")
    string(APPEND failures "no file ${EXPECT_TGA}\n")
  else()
    file(SIZE "${WORK}/${EXPECT_TGA}" size)
    file(READ "${WORK}/${EXPECT_TGA}" header LIMIT 18 HEX)
    string(SUBSTRING "${header}" 24 4 widthHex)
    string(SUBSTRING "${header}" 28 4 heightHex)
    string(SUBSTRING "${header}" 32 4 depth)
    string(SUBSTRING "${header}" 0 6 kind)
    math(EXPR width "0x${widthHex} % 256 * 256 + 0x${widthHex} / 256" OUTPUT_FORMAT DECIMAL)
    math(EXPR height "0x${heightHex} % 256 * 256 + 0x${heightHex} / 256" OUTPUT_FORMAT DECIMAL)
    math(EXPR expected "18 + ${width} * ${height} * 4")
    if(NOT kind STREQUAL "000002" OR NOT depth STREQUAL "2028" OR NOT size EQUAL expected)
      string(APPEND failures "${EXPECT_TGA} is not a 32-bit top-down TGA of ${width}x${height} (${size} bytes: ${header})\n")
    else()
      string(REPLACE "|" ";" pixels "${EXPECT_PIXELS}")
      foreach(pixel IN LISTS pixels)
        string(REPLACE "," ";" fields "${pixel}")
        list(GET fields 0 x)
        list(GET fields 1 y)
        list(GET fields 2 bytes)
        math(EXPR at "18 + (${y} * ${width} + ${x}) * 4")
        file(READ "${WORK}/${EXPECT_TGA}" found OFFSET ${at} LIMIT 4 HEX)
        if(NOT found STREQUAL bytes)
          string(APPEND failures "${EXPECT_TGA} at ${x},${y} holds ${found}, expected ${bytes}\n")
        endif()
      endforeach()
    endif()
  endif()
endif()

if(failures)
  message(FATAL_ERROR "player ${ARGS}\n${failures}--- output ---\n${output}${errors}")
endif()
