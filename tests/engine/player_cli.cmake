# End-to-end runs of the player executable: each case runs it in a scratch folder with one
# command line and checks the exit code and the first error line ("[!] ..."), and optionally a
# line or a block of text it must print. Command lines pin "-r none -m none" unless the case is
# about the devices; the games are in games/.

set(QZ_PLAYER_GAMES ${CMAKE_CURRENT_SOURCE_DIR}/games)

add_executable(engine_wav_peak wav_peak.cpp)
add_executable(engine_run_measured run_measured.cpp)

# qz_player_case(<name> CODE <exit code> ERROR <first error line or NONE> | ERROR_MATCHES <regular expression it matches>
#                [ERRORS_AT_MOST <error lines printed at most>]
#                [GAME <folder copied in>] [PACK <folder packed> ARCHIVE <archive name>]
#                [LINE <lines printed...>] [BLOCK <file under games/expected>] [REJECT <text not printed>]
#                [WAV <file the run must leave>] [LOUD <least peak of its samples>]
#                [OUTPUT <file of sound the run must leave, of any form>]
#                [CHECK <command run on the WAV or OUTPUT file, which must exit 0...>] [ENV <variable=value...>]
#                [TGA <picture file the run must leave> PIXELS <x,y,BBGGRRAA...>]
#                [PEAK_MB <most>] [WITHIN_CPU_MS <most> [FROM <text of a line>]] [ADDRESS_SPACE_MB|ADDRESS_SPACE_KB <most>]
#                [ONCE <lines printed exactly once...>] [ORDER <lines printed in this order...>]
#                [PLAYER <another player executable>] [CORE <alone|busy>]
#                [DISPLAY] [ARGS <arguments...>])
# GAME may also be an absolute folder; PACK folders are packed by the packing tool (tools/pack).
# Other folders' tests call it too (tests/docs). DISPLAY: the case opens a window, with software
# rendering; without a display it is skipped. WAV: a finished RIFF/WAVE file of 16-bit stereo
# at 48000 Hz. OUTPUT: what a sound device wrote (SDL's disk driver, OpenAL Soft's wave
# back-end), which only its CHECK reads. ENV: set for the run (such as the audio back-ends).
# TGA: an uncompressed 32-bit TGA, rows top down, whose pixels at x,y hold the bytes given (blue, green, red, alpha in hex).
# PEAK_MB: the run's peak resident memory at most. WITHIN_CPU_MS: the run ends within that much
# processor time of its main thread after it printed the line holding FROM (after its start
# without FROM), which a loaded machine does not lengthen; a sanitized build gives it
# QZ_TIME_SCALE times as long. ADDRESS_SPACE_MB (or _KB, as ulimit -v takes it): the run's
# address space is limited (prlimit), so the system refuses memory beyond it. PLAYER: a copy of
# the player made for the case (with other files beside it) runs instead. CORE: the run keeps to
# one processor core (on_one_core.sh), alone or with a busy loop beside it on that core. A ';' in
# an ERROR, LINE or ONCE line is written "<semicolon>" (CMake would split the line there).
function(qz_player_case name)
  cmake_parse_arguments(C "DISPLAY" "CODE;ERROR;ERROR_MATCHES;ERRORS_AT_MOST;GAME;PACK;ARCHIVE;BLOCK;REJECT;WAV;OUTPUT;LOUD;TGA;PEAK_MB;WITHIN_CPU_MS;FROM;ADDRESS_SPACE_MB;ADDRESS_SPACE_KB;PLAYER;CORE" "ARGS;LINE;ENV;PIXELS;CHECK;ONCE;ORDER" ${ARGN})
  if(C_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "qz_player_case(${name}): unknown arguments ${C_UNPARSED_ARGUMENTS}")
  endif()
  string(JOIN "|" args ${C_ARGS})
  string(JOIN "|" lines ${C_LINE})
  set(player $<TARGET_FILE:quazel>)
  if(C_PLAYER)
    set(player ${C_PLAYER})
  endif()
  set(defs
    -DPLAYER=${player}
    -DPACKER=$<TARGET_FILE:quazel-pack>
    -DGAMES=${CMAKE_CURRENT_FUNCTION_LIST_DIR}/games
    -DWORK=${CMAKE_CURRENT_BINARY_DIR}/player_runs/${name}
    -DEXPECT_CODE=${C_CODE}
    "-DEXPECT_ERROR=${C_ERROR}"
    "-DARGS=${args}")
  if(C_GAME)
    list(APPEND defs -DGAME=${C_GAME})
  endif()
  if(DEFINED C_ERROR_MATCHES)
    list(APPEND defs "-DEXPECT_ERROR_MATCHES=${C_ERROR_MATCHES}")
  endif()
  if(DEFINED C_ERRORS_AT_MOST)
    list(APPEND defs -DEXPECT_ERRORS_AT_MOST=${C_ERRORS_AT_MOST})
  endif()
  if(C_PACK)
    list(APPEND defs -DPACK=${C_PACK} -DARCHIVE=${C_ARCHIVE})
  endif()
  if(DEFINED C_LINE)
    list(APPEND defs "-DEXPECT_LINE=${lines}")
  endif()
  if(DEFINED C_ONCE)
    string(JOIN "|" once ${C_ONCE})
    list(APPEND defs "-DEXPECT_ONCE=${once}")
  endif()
  if(DEFINED C_ORDER)
    string(JOIN "|" order ${C_ORDER})
    list(APPEND defs "-DEXPECT_ORDER=${order}")
  endif()
  if(C_BLOCK)
    list(APPEND defs -DEXPECT_BLOCK=${C_BLOCK})
  endif()
  if(DEFINED C_REJECT)
    list(APPEND defs "-DREJECT_TEXT=${C_REJECT}")
  endif()
  if(C_DISPLAY)
    list(APPEND defs -DNEEDS_DISPLAY=ON)
  endif()
  if(C_WAV)
    list(APPEND defs -DEXPECT_WAV=${C_WAV})
  endif()
  if(C_OUTPUT)
    list(APPEND defs -DEXPECT_OUTPUT=${C_OUTPUT})
  endif()
  if(C_TGA)
    string(JOIN "|" pixels ${C_PIXELS})
    list(APPEND defs -DEXPECT_TGA=${C_TGA} "-DEXPECT_PIXELS=${pixels}")
  endif()
  if(C_LOUD)
    list(APPEND defs -DEXPECT_LOUD=${C_LOUD} -DWAV_PEAK=$<TARGET_FILE:engine_wav_peak>)
  endif()
  if(C_CHECK)
    string(JOIN "|" check ${C_CHECK})
    list(APPEND defs "-DCHECK_WAV=${check}")
  endif()
  if(C_ADDRESS_SPACE_MB)
    list(APPEND defs -DADDRESS_SPACE_MB=${C_ADDRESS_SPACE_MB})
  endif()
  if(C_ADDRESS_SPACE_KB)
    list(APPEND defs -DADDRESS_SPACE_KB=${C_ADDRESS_SPACE_KB})
  endif()
  if(C_CORE)
    list(APPEND defs -DCORE=${C_CORE} -DON_ONE_CORE=${CMAKE_CURRENT_FUNCTION_LIST_DIR}/on_one_core.sh)
  endif()
  if(C_PEAK_MB OR C_WITHIN_CPU_MS OR C_CORE)
    list(APPEND defs -DMEASURE=$<TARGET_FILE:engine_run_measured> "-DMEASURE_FROM=${C_FROM}")
    if(C_PEAK_MB)
      list(APPEND defs -DEXPECT_PEAK_MB=${C_PEAK_MB})
    endif()
    if(C_WITHIN_CPU_MS)
      math(EXPR within "${C_WITHIN_CPU_MS} * ${QZ_TIME_SCALE}")
      list(APPEND defs -DEXPECT_WITHIN_CPU_MS=${within})
    endif()
  endif()
  add_test(NAME player_cli_${name}
           COMMAND ${CMAKE_COMMAND} ${defs} -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/run_player.cmake)
  # Any run may start the window or the sound system, whose libraries keep allocations for the
  # life of the process (lsan.supp).
  set(environment ${C_ENV} "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")
  if(C_DISPLAY)
    list(APPEND environment "LIBGL_ALWAYS_SOFTWARE=1")
    set_tests_properties(player_cli_${name} PROPERTIES
      SKIP_REGULAR_EXPRESSION "no display to open a window on" LABELS gl)
  endif()
  set_tests_properties(player_cli_${name} PROPERTIES ENVIRONMENT "${environment}")
endfunction()

set(NULL_DEVICES -r none -m none)

# Without arguments: "bootstrap.txt" from the disk, else from "resource.qza", else the usage.
qz_player_case(no_arguments_no_bootstrap CODE 1 ERROR "[!] Failed to open archive 'resource.qza'."
               BLOCK usage.txt)
# -h and --help print the usage and end the run with 0, whatever follows.
qz_player_case(help_short CODE 0 ERROR NONE BLOCK usage.txt ARGS -h)
qz_player_case(help_long CODE 0 ERROR NONE BLOCK usage.txt ARGS --help)
qz_player_case(help_after_input CODE 0 ERROR NONE BLOCK usage.txt REJECT "Could not" ARGS missing.nms -r none --help -time_live)
# The bootstrap selects the project, run as a shipped game is: the mixer is not named, so a
# machine without a sound device falls back from OpenAL to the software mixer, and from that to
# none, one line each step; the game plays to its end. The software mixer plays when it can.
set(NO_AL_DEVICE ENV ALSOFT_DRIVERS=no-such-backend)
set(NO_SOUND_DEVICE ENV ALSOFT_DRIVERS=no-such-backend SDL_AUDIODRIVER=no-such-driver)
set(AL_FALLS_BACK "[!] Failed to open default OpenAL device."
                  "[*] No sound device for OpenAL: playing on the software mixer (-m soft).")
set(SOFT_FALLS_BACK "[!] Failed to open the audio output device (Audio target 'no-such-driver' not available)."
                    "[*] No sound device for the software mixer either: playing without sound (-m none).")
qz_player_case(no_arguments_bootstrap_on_disk CODE 0 ERROR "[!] Failed to open default OpenAL device."
               GAME bootstrap DISPLAY ${NO_SOUND_DEVICE}
               ORDER ${AL_FALLS_BACK} ${SOFT_FALLS_BACK} "[S] Game set up" "[S] Game: 30 frames")
# Values of the wrong kind in the bootstrap: a line each, and the game plays.
qz_player_case(no_arguments_bootstrap_wrong_kinds CODE 0 ERROR "[!] Failed to open default OpenAL device."
               GAME bootstrap_kinds DISPLAY ${NO_SOUND_DEVICE}
               ORDER "[*] IgnoreEsc 1 in 'bootstrap.txt' is not True or False: False kept."
                     "[*] ViewMode \"project\" in 'bootstrap.txt' is neither \"Scene\" nor \"Project\": the input plays as a project."
                     "[S] Kinds: the project is set up")
qz_player_case(no_arguments_bootstrap_in_archive CODE 0 ERROR "[!] Failed to open default OpenAL device."
               PACK bootstrap ARCHIVE resource.qza DISPLAY ENV ALSOFT_DRIVERS=no-such-backend SDL_AUDIODRIVER=dummy
               LINE "[H] Filesystem connecting to archive 'resource.qza'..." ${AL_FALLS_BACK} "[S] Game: 30 frames"
               REJECT "No sound device for the software mixer")

# Runs that start: the time limit ends them with 0, an uncaught script error with 3.
qz_player_case(project_time_live CODE 0 ERROR NONE GAME project LINE "[S] Game set up"
               ARGS game.ngp -P ${NULL_DEVICES} -time_live 1)
# A project builds its scene stack from its script, unloads a scene and ends the run itself.
qz_player_case(project_scene_stack CODE 0 ERROR NONE GAME stack
               LINE "[S] Stack: level type 1, hud type 2" "[S] Stack: level has 2 layers"
                    "[S] Stack: found level.nms, updated 2 times"
                    "[S] Stack: after unload 1 layer, level found false, old object valid false" "[S] Stack: ending"
               ARGS game.ngp -P ${NULL_DEVICES} -time_live 30)
qz_player_case(project_script_error CODE 3 ERROR "[!] Killing VM with reason 'the index 'boom' does not exist'."
               GAME crash ARGS game.ngp -P ${NULL_DEVICES} -time_live 30)
qz_player_case(project_script_error_before_time_live CODE 3
               ERROR "[!] Killing VM with reason 'the index 'boom' does not exist'."
               GAME crash ARGS game.ngp -P ${NULL_DEVICES})
# A scene: the same exits, and a missing resource ends the run with 3 unless ignored.
qz_player_case(scene_time_live CODE 0 ERROR NONE GAME scene LINE "[S] Level set up"
               ARGS level.nms ${NULL_DEVICES} -time_live 1)
# The window system's default font is the one installed beside the player.
qz_player_case(scene_system_font CODE 0 ERROR NONE GAME scene
               LINE "Font 'disc:$<TARGET_FILE_DIR:quazel>/default.ttf' loaded as 'default'." "[S] Level set up"
               ARGS level.nms ${NULL_DEVICES} -time_live 1)
# Materials with their own shader maps load; faults of a map are one line each and the run goes on.
qz_player_case(scene_shader_maps CODE 0 ERROR "[!] Invalid block type 'Teapot'." GAME shadermap
               LINE "[*] Shader map block 0 ('Add') refuses input 0: the link would close a cycle."
                    "[*] Block index 7 is past the end of the shader map." "[S] Level set up"
               REJECT "Shader map of material 'pulse'"
               ARGS level.nms ${NULL_DEVICES} -time_live 1)
qz_player_case(scene_shader_maps_gl CODE 0 ERROR "[!] Invalid block type 'Teapot'." GAME shadermap DISPLAY
               LINE "[S] Level set up" ARGS level.nms -r gl2 -m none -time_live 1)
qz_player_case(scene_script_error CODE 3 ERROR "[!] Killing VM with reason 'the index 'boom' does not exist'."
               GAME scene_crash ARGS level.nms ${NULL_DEVICES} -time_live 30)
# Runaway scripts are stopped as script errors, each with its reason: recursion without end,
# memory without bound (on one line, which gives no line events), and an update that never
# returns (after the five seconds a call may take).
qz_player_case(scene_runaway_recursion CODE 3
               ERROR "[!] Killing VM with reason 'Call stack overflow: more than 2000 nested script calls.'."
               GAME runaway_recursion LINE "[S] Going down" ARGS level.nms ${NULL_DEVICES} -time_live 30)
qz_player_case(scene_runaway_allocation CODE 3
               ERROR "[!] Killing VM with reason 'Script memory passed its budget of 1024 MB (unit level.nut, event OnUpdate).'."
               GAME runaway_allocation LINE "[S] Growing" PEAK_MB 1536
               ARGS level.nms ${NULL_DEVICES} -time_live 30 -C ${QZ_PLAYER_GAMES}/configs/long_script_calls.cfg)
qz_player_case(scene_runaway_loop CODE 3
               ERROR "[!] Killing VM with reason 'Script call ran longer than 5 seconds (unit level.nut, event OnUpdate).'."
               GAME runaway_loop LINE "[S] Looping" WITHIN_CPU_MS 9000 FROM "[S] Looping"
               ARGS level.nms ${NULL_DEVICES} -time_live 30)
# Metamethods of Vector, Matrix3, Matrix4 and of a script class used 4, 8 and 20 levels deep
# (recursions adding through them; a class whose metamethods call themselves down a chain) from
# the project's OnSetup, its OnUpdate and a 2D layer's OnUpdate: each prints its result and the
# run ends as the game says, with 0.
set(QZ_BOUNDS_PLACES "setup=OnSetup" "update=OnUpdate" "layer=Layer")
foreach(kind vector matrix3 matrix4 script_class)
  foreach(depth 4 8 20)
    set(result ${depth})
    if(kind STREQUAL "script_class")
      math(EXPR result "4 * ${depth}")  # a link of (1 + 1) * 2 for each level
    endif()
    foreach(place IN LISTS QZ_BOUNDS_PLACES)
      string(REPLACE "=" ";" place "${place}")
      list(GET place 0 where)
      list(GET place 1 says)
      qz_player_case(metamethods_${kind}_${depth}_${where} CODE 0 ERROR NONE GAME script_bounds
                     LINE "[S] ${says}: ${kind} ${depth} levels give ${result}"
                     ARGS game.ngp -P ${NULL_DEVICES} -time_live 30 -Ds g_work ${kind} -Di g_depth ${depth} -Ds g_place ${where})
    endforeach()
  endforeach()
endforeach()
# Loops on one source line (which give the script machine's hook no line) in the project's
# OnSetup, its OnUpdate and a 2D layer's OnUpdate end the run with 3 and the script error line
# naming the unit and the event, soon after the bound (here 1 second; scene_runaway_loop and
# script_bounds_out_of_range play to the default's 5): the margin covers a sanitized player's
# exit on a loaded machine, and a loop the bound misses never ends.
foreach(loop loop_while loop_for loop_counting)
  foreach(place "setup=OnSetup=game.nut=OnSetup" "update=OnUpdate=game.nut=OnUpdate" "layer=Layer=layer.nut=OnUpdate")
    string(REPLACE "=" ";" place "${place}")
    list(GET place 0 where)
    list(GET place 1 says)
    list(GET place 2 unit)
    list(GET place 3 event)
    qz_player_case(one_line_${loop}_${where} CODE 3
                   ERROR "[!] Killing VM with reason 'Script call ran longer than 1 second (unit ${unit}, event ${event}).'."
                   GAME script_bounds LINE "[S] ${says}: ${loop} 0 levels" WITHIN_CPU_MS 5000 FROM "[S] ${says}: ${loop} 0 levels"
                   ARGS game.ngp -P ${NULL_DEVICES} -time_live 60 -C one_second_calls.cfg -Ds g_work ${loop} -Di g_depth 0 -Ds g_place ${where})
  endforeach()
endforeach()
# A call waiting where the processor is idle (a pipe that nothing writes, a command of 40
# seconds) is stopped by the bound on its time (5 seconds by default) all the same, with or
# without the system saying how long the player waits to run (the thread's schedstat, refused
# by no_schedstat.c loaded before the player): where it does not, the clock counts the wait, and
# a line says so at start. The address sanitizer's runtime must come first in the process, before
# such a library: those cases run in the normal build.
add_library(engine_no_schedstat SHARED no_schedstat.c)
target_link_libraries(engine_no_schedstat PRIVATE dl)
foreach(schedstat with without)
  if(schedstat STREQUAL "without" AND QZ_SANITIZE)
    continue()
  endif()
  set(no_schedstat)
  set(clock_line)
  if(schedstat STREQUAL "without")
    set(no_schedstat ENV LD_PRELOAD=$<TARGET_FILE:engine_no_schedstat>)
    set(clock_line LINE "[*] Script calls are timed by the clock: the system does not say how long the player waits for a processor (no /proc/self/task/<id>/schedstat), so a busy machine's wait counts too.")
  endif()
  foreach(wait "wait_pipe=0" "wait_command=40")
    string(REPLACE "=" ";" wait "${wait}")
    list(GET wait 0 work)
    list(GET wait 1 depth)
    qz_player_case(${work}_${schedstat}_schedstat CODE 3
                   ERROR "[!] Killing VM with reason 'Script call ran longer than 5 seconds (unit game.nut, event OnUpdate).'."
                   GAME script_bounds ${no_schedstat} ${clock_line}
                   ARGS game.ngp -P ${NULL_DEVICES} -time_live 120 -Ds g_work ${work} -Di g_depth ${depth} -Ds g_place update)
    math(EXPR hang "35 * ${QZ_TIME_SCALE}")
    set_tests_properties(player_cli_${work}_${schedstat}_schedstat PROPERTIES TIMEOUT ${hang})
  endforeach()
endforeach()
# engine.cfg sets the bound (a whole number of seconds here); values outside their ranges keep
# the defaults, each with a line.
qz_player_case(one_line_loop_configured_bound CODE 3
               ERROR "[!] Killing VM with reason 'Script call ran longer than 2 seconds (unit game.nut, event OnUpdate).'."
               GAME script_bounds WITHIN_CPU_MS 6000 FROM "[S] OnUpdate: loop_for 0 levels"
               ARGS game.ngp -P ${NULL_DEVICES} -time_live 60 -C short_calls.cfg -Ds g_work loop_for -Di g_depth 0 -Ds g_place update)
qz_player_case(script_bounds_out_of_range CODE 3
               ERROR "[!] Killing VM with reason 'Script call ran longer than 5 seconds (unit game.nut, event OnUpdate).'."
               GAME script_bounds
               LINE "[*] ScriptCallSeconds 0 in 'bad_bounds.cfg' is outside 0.1 to 86400: scripts keep 5 seconds a call."
                    "[*] ScriptMemoryMB 8.5 in 'bad_bounds.cfg' is outside 16 to 1.04858e+06: scripts keep 1024 MB of memory."
                    "[*] ScriptCallWallSeconds -1 in 'bad_bounds.cfg' is outside 0.1 to 345600: scripts keep 20 seconds of work a call."
                    "[*] ScriptCallTotalSeconds 400000 in 'bad_bounds.cfg' is outside 0.1 to 345600: scripts keep 300 seconds a call in all."
               ARGS game.ngp -P ${NULL_DEVICES} -time_live 60 -C bad_bounds.cfg -Ds g_work loop_for -Di g_depth 0 -Ds g_place update)
# Strings of 1 MB kept across 600 updates, 16 at a time, each new one beginning as the kept ones
# do: the run ends as the game says.
qz_player_case(kept_long_strings CODE 0 ERROR NONE GAME script_bounds
               LINE "[S] Strings: 600 updates, 16 of 1 MB kept at the end"
               ARGS game.ngp -P ${NULL_DEVICES} -time_live 600 -Ds g_work strings -Di g_depth 16 -Ds g_place update)
# A game that keeps 1 MB more in a global array every update ends with 3 and the script error
# line of the scripts' memory budget (1 GB by default), its memory peaking below 1.5 GB.
qz_player_case(growing_array CODE 3
               ERROR "[!] Killing VM with reason 'Script memory passed its budget of 1024 MB (unit game.nut, event OnUpdate).'."
               GAME script_bounds LINE "[S] Keeping 896 MB" PEAK_MB 1536
               ARGS game.ngp -P ${NULL_DEVICES} -time_live 120 -Ds g_work grow -Di g_depth 1 -Ds g_place update)
# A raytrace whose memory would pass the budget is refused with a line before it starts; the
# game goes on.
qz_player_case(raytrace_past_the_budget CODE 0
               ERROR "[!] Raytrace of 16384 x 16384 needs 5120 MB, more than the scripts' memory budget of 1024 MB leaves."
               GAME script_bounds LINE "[S] OnUpdate: raytrace 16384 levels give false" PEAK_MB 1024
               ARGS game.ngp -P ${NULL_DEVICES} -time_live 30 -Ds g_work raytrace -Di g_depth 16384 -Ds g_place update)
# Memory the system refuses to the script library (here an address space of 1.2 GB, below a
# budget of 8 GB) stops the script as a script error, never a crash. Address sanitizers reserve
# more than that for themselves.
if(NOT QZ_SANITIZE)
  qz_player_case(script_memory_refused_by_the_system CODE 3
                 ERROR "[!] Killing VM with reason 'Script memory could not be had: the system refused it.'."
                 GAME script_bounds LINE "[S] Keeping 640 MB" ADDRESS_SPACE_MB 1200
                 ARGS game.ngp -P ${NULL_DEVICES} -time_live 120 -C large_budget.cfg -Ds g_work grow -Di g_depth 1 -Ds g_place update)
endif()
# A list of strings growing every update past the address space the system gives (ulimit -v, in
# KB) ends with 3 and the line of memory refused at every limit, or, where the space left holds
# the budget (1024 MB), its line (long calls: a loaded machine takes seconds to grow the
# library's table of millions of strings, which the time bound would stop): nothing on the way from the refusal
# to the end of the run asks for memory the scripts may have taken, nor enters the script library
# again, which the refusal may have left half way through growing its table of strings (short
# strings, many of them, at 500,000 and 650,000 KB: the report's call stack threw std::bad_alloc
# through the library's frames, exit 134, and a crash closing the machine, 139). A list of
# 500,000 strings (some 130 MB), grown over the same 100 updates, plays to its end under the same
# limits.
if(NOT QZ_SANITIZE)
  set(QZ_REFUSED "[!] Killing VM with reason 'Script memory could not be had: the system refused it.'.")
  foreach(case "500000=0=${QZ_REFUSED}" "650000=0=${QZ_REFUSED}" "700000=200=${QZ_REFUSED}" "1200000=200=${QZ_REFUSED}"
          "2000000=200=[!] Killing VM with reason 'Script memory passed its budget of 1024 MB (unit game.nut, event OnUpdate).'.")
    string(REPLACE "=" ";" case "${case}")
    list(GET case 0 limit)
    list(GET case 1 length)
    list(GET case 2 line)
    qz_player_case(list_past_address_space_${limit} CODE 3 ERROR "${line}" GAME script_bounds ADDRESS_SPACE_KB ${limit}
                   ARGS game.ngp -P ${NULL_DEVICES} -time_live 600 -C ${QZ_PLAYER_GAMES}/configs/long_script_calls.cfg
                        -Ds g_work grow_list -Di g_depth 100000 -Di g_entry_length ${length} -Ds g_place update)
  endforeach()
  foreach(limit 700000 1200000)
    qz_player_case(list_within_address_space_${limit} CODE 0 ERROR NONE GAME script_bounds ADDRESS_SPACE_KB ${limit}
                   LINE "[S] List: 500000 strings after 100 updates"
                   ARGS game.ngp -P ${NULL_DEVICES} -time_live 300 -Ds g_work grow_list -Di g_depth 5000 -Ds g_place update)
  endforeach()
endif()
# Pictures too: one whose memory would pass the budget is refused with a line, and a filter
# (a 32 x 32 kernel on 2048 x 2048 pixels, some seconds of work) that runs past the call's time
# stops between rows as the script error of that bound (here 2 seconds), the run ending with 3.
qz_player_case(picture_past_the_budget CODE 0
               ERROR "[!] Picture of 16384x16384 needs 1024 MB, more than the scripts' memory budget of 1024 MB leaves."
               GAME script_bounds LINE "[S] OnUpdate: picture 16384 levels give false" PEAK_MB 1024
               ARGS game.ngp -P ${NULL_DEVICES} -time_live 30 -Ds g_work picture -Di g_depth 16384 -Ds g_place update)
# What scripts make and keep counts in the budget beside the script library's own memory, on a
# fixed frame time: 26 filled pictures of 4096 x 4096 (64 MB each) kept one an update are
# refused with a line once the budget is full, the game going on (1.67 GB uncounted); a kept
# document growing 20,000 tags an update ends with 3 and the memory bound's script error line
# (with a budget of 256 MB); pictures made and dropped every update leave their count with their
# script objects: 24 of 64 MB, six times that budget, all made.
foreach(case
    "kept_pictures=0=[!] Picture of 4096x4096 needs 64 MB, more than the scripts' memory budget of 1024 MB leaves.=[S] Pictures: 15 of 4096x4096 made, 15 kept, 11 refused=1536=keep_pictures=4096=default"
    "kept_document=3=[!] Killing VM with reason 'Script memory passed its budget of 256 MB (unit game.nut, event OnUpdate).'.=[S] Document: 10 updates of 20000 tags=768=grow_document=20000=small_budget.cfg"
    "dropped_pictures=0=NONE=[S] Pictures: 24 of 4096x4096 made, 1 kept, 0 refused=768=drop_pictures=4096=small_budget.cfg")
  string(REPLACE "=" ";" case "${case}")
  list(GET case 0 name)
  list(GET case 1 code)
  list(GET case 2 error)
  list(GET case 3 says)
  list(GET case 4 peak)
  list(GET case 5 work)
  list(GET case 6 depth)
  list(GET case 7 config)
  set(budget)
  if(NOT config STREQUAL "default")
    set(budget -C ${config})
  endif()
  qz_player_case(script_made_${name} CODE ${code} ERROR "${error}" GAME script_bounds LINE "${says}" PEAK_MB ${peak}
                 ARGS game.ngp -P ${NULL_DEVICES} -time_live 300 ${budget} -Ds g_work ${work} -Di g_depth ${depth} -Ds g_place update)
endforeach()
qz_player_case(picture_filter_past_the_time CODE 3
               ERROR "[!] Killing VM with reason 'Script call ran longer than 2 seconds (unit game.nut, event OnUpdate).'."
               GAME script_bounds WITHIN_CPU_MS 6000 FROM "[S] OnUpdate: picture 2048 levels"
               ARGS game.ngp -P ${NULL_DEVICES} -time_live 60 -C short_calls.cfg -Ds g_work picture -Di g_depth 2048 -Ds g_place update)
# A call is bounded by its work too, the engine's included (here 2 seconds, its script time 4):
# endless loops over the engine's functions (a document loaded, windows hung one under the next
# from a 2D layer, the clock read; the last with the bound under its older name) end the run with
# 3 and the line of that bound. A try around a function stopped for the call's time (a picture
# filter, a raytrace) or around a plain script loop catches no stop (a bound of 2 seconds). Each
# ends within its bound and 2 seconds of the player's processor time; one that is never stopped
# hangs until the test's timeout, a minute of the clock (QZ_TIME_SCALE times as long in a
# sanitized build: its sanitized raytrace took longer on busy cores).
foreach(case "load_loop=2000=update=work_bound" "window_chain=0=layer=work_bound" "clock_loop=0=update=wall_bound"
             "try_picture=512=update=short_calls" "try_raytrace=256=update=short_calls" "try_loop=0=update=short_calls")
  string(REPLACE "=" ";" case "${case}")
  list(GET case 0 work)
  list(GET case 1 depth)
  list(GET case 2 where)
  list(GET case 3 config)
  set(says OnUpdate)
  set(unit game.nut)
  if(where STREQUAL "layer")
    set(says Layer)
    set(unit layer.nut)
  endif()
  qz_player_case(bounded_${work} CODE 3
                 ERROR "[!] Killing VM with reason 'Script call ran longer than 2 seconds (unit ${unit}, event OnUpdate).'."
                 GAME script_bounds WITHIN_CPU_MS 4000 FROM "[S] ${says}: ${work} ${depth} levels"
                 ARGS game.ngp -P ${NULL_DEVICES} -time_live 60 -C ${config}.cfg -Ds g_work ${work} -Di g_depth ${depth} -Ds g_place ${where})
  math(EXPR hang "60 * ${QZ_TIME_SCALE}")
  set_tests_properties(player_cli_bounded_${work} PROPERTIES TIMEOUT ${hang})
endforeach()
# Bounded work inside the engine in every update (a few milliseconds of filtering each time,
# the updates played until it has taken 3 seconds all together, past the wall bound of 2) is not
# stopped: the run ends as the game says. Each call stays far under the bound on loaded cores and
# in sanitized builds alike.
qz_player_case(bounded_busy_updates CODE 0 ERROR NONE GAME script_bounds
               LINE "[S] Busy: the picture filtered in every update, 3 seconds all together"
               ARGS game.ngp -P ${NULL_DEVICES} -time_live 300 -C work_bound.cfg -Ds g_work busy -Di g_depth 2 -Ds g_place update)
# A level that loads 80 textures of 2048 x 2048 (PNG files written at build time by
# make_textures.py) with EngineLoadTexture in one call from its OnSetup, some 20 s of processor
# for their pictures and their upload, past the call's work bound of 20 s, plays to its end with
# the player's own engine.cfg on one processor core, all 80 whole and the last one drawn (their
# pictures take 1280 MB decoded, past the total of 1024 MB, but each counts only the 4 MB the
# renderer keeps of it once uploaded): loading is no work the bound counts. So do 40 of them with
# a busy program beside it on that core, where the player gets half the processor and the clock
# runs past the bound, from OnSetup and from an OnUpdate. A loop that loads a texture past the
# cache and drops it, for ever, ends with 3 and the line of the whole bound (here 3 seconds).
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  set(QZ_TEXTURE_LEVEL ${CMAKE_CURRENT_BINARY_DIR}/games/texture_level)
  set(QZ_TEXTURE_LEVEL_MAKER ${QZ_PLAYER_GAMES}/texture_level/make_textures.py)
  add_custom_command(OUTPUT ${QZ_TEXTURE_LEVEL}/textures/level_79.png ${QZ_TEXTURE_LEVEL}/engine.cfg
                     COMMAND ${CMAKE_COMMAND} -E copy_directory ${QZ_PLAYER_GAMES}/texture_level ${QZ_TEXTURE_LEVEL}
                     COMMAND ${CMAKE_COMMAND} -E remove ${QZ_TEXTURE_LEVEL}/make_textures.py
                     COMMAND ${Python3_EXECUTABLE} ${QZ_TEXTURE_LEVEL_MAKER} ${QZ_TEXTURE_LEVEL} 80
                             ${PROJECT_SOURCE_DIR}/engine/player/engine.cfg
                     DEPENDS ${QZ_TEXTURE_LEVEL_MAKER} ${QZ_PLAYER_GAMES}/texture_level/level.nms
                             ${QZ_PLAYER_GAMES}/texture_level/level.nut ${QZ_PLAYER_GAMES}/texture_level/short_total.cfg
                             ${PROJECT_SOURCE_DIR}/engine/player/engine.cfg)
  add_custom_target(engine_texture_level_game ALL DEPENDS ${QZ_TEXTURE_LEVEL}/textures/level_79.png)
  foreach(case "80=setup=OnSetup=alone" "40=setup=OnSetup=busy" "40=update=OnUpdate=busy")
    string(REPLACE "=" ";" case "${case}")
    list(GET case 0 count)
    list(GET case 1 place)
    list(GET case 2 event)
    list(GET case 3 core)
    qz_player_case(texture_level_${count}_in_${place}_${core}_gl2 CODE 0 ERROR NONE GAME ${QZ_TEXTURE_LEVEL} DISPLAY CORE ${core}
                   LINE "[S] Level: ${count} textures loaded in ${event}, ${count} whole" "[S] Level: the last texture drawn"
                   ARGS level.nms -r gl2 -m none -C engine.cfg -Di g_count ${count} -Ds g_place ${place} -time_live 0)
    set_tests_properties(player_cli_texture_level_${count}_in_${place}_${core}_gl2 PROPERTIES TIMEOUT 1200)
  endforeach()
  # Headless (where textures keep their pixels), 64 textures kept, each one's picture looked at
  # once and dropped: the picture counts in the scripts' memory only while the script holds it as
  # a Picture, and the game plays to its end (1024 MB of pictures, the whole budget).
  qz_player_case(texture_level_looked_at CODE 0 ERROR NONE GAME ${QZ_TEXTURE_LEVEL}
                 LINE "[S] Level: 64 textures kept and looked at, 64 whole"
                 ARGS level.nms ${NULL_DEVICES} -C engine.cfg -Di g_count 64 -Ds g_place look -time_live 0)
  set_tests_properties(player_cli_texture_level_looked_at PROPERTIES TIMEOUT 1200)
  qz_player_case(texture_level_churn CODE 3 GAME ${QZ_TEXTURE_LEVEL}
                 ERROR "[!] Killing VM with reason 'Script call ran longer than 3 seconds (unit level.nut, event OnUpdate).'."
                 WITHIN_CPU_MS 5000 FROM "[S] Level: loading and dropping a texture for ever" PEAK_MB 512
                 ARGS level.nms ${NULL_DEVICES} -C short_total.cfg -Di g_count 1 -Ds g_place churn -time_live 0)
  set_tests_properties(player_cli_texture_level_churn PROPERTIES TIMEOUT 300)
endif()
# A call that loads over and over, keeping what it loads or not, grows the player until the
# engine's work for it has added the bound of growth, 2048 MB with the player's own engine.cfg:
# the part of a level (200 objects, make_level.py) loaded as a group again and again in one
# update and kept ends with 3 and the bound's line before the player holds 3 GB; so do the same
# groups deleted once loaded, and geometries read again and again from one document and kept,
# under a bound of 256 MB. A big level, 100,000 objects loaded and set up as a group from OnSetup,
# plays to its end with the player's own engine.cfg. The peaks are the normal build's: a
# sanitized player's allocator and shadow memory add their own.
if(Python3_Interpreter_FOUND)
  set(QZ_GROWING_LEVEL ${CMAKE_CURRENT_BINARY_DIR}/games/growing_level)
  add_custom_command(OUTPUT ${QZ_GROWING_LEVEL}/big.nms ${QZ_GROWING_LEVEL}/engine.cfg
                     COMMAND ${CMAKE_COMMAND} -E copy_directory ${QZ_PLAYER_GAMES}/growing_level ${QZ_GROWING_LEVEL}
                     COMMAND ${CMAKE_COMMAND} -E remove ${QZ_GROWING_LEVEL}/make_level.py
                     COMMAND ${Python3_EXECUTABLE} ${QZ_PLAYER_GAMES}/growing_level/make_level.py ${QZ_GROWING_LEVEL}
                             ${PROJECT_SOURCE_DIR}/engine/player/engine.cfg
                     DEPENDS ${QZ_PLAYER_GAMES}/growing_level/make_level.py ${QZ_PLAYER_GAMES}/growing_level/level.nms
                             ${QZ_PLAYER_GAMES}/growing_level/scripts/growth.nut ${QZ_PLAYER_GAMES}/growing_level/short_growth.cfg
                             ${PROJECT_SOURCE_DIR}/engine/player/engine.cfg)
  add_custom_target(engine_growing_level_game ALL DEPENDS ${QZ_GROWING_LEVEL}/big.nms)
  qz_player_case(growing_level_big_in_setup CODE 0 ERROR NONE GAME ${QZ_GROWING_LEVEL}
                 LINE "[S] Level: the big level loaded in OnSetup, 100000 items"
                 ARGS level.nms ${NULL_DEVICES} -C engine.cfg -Ds g_work big -time_live 0)
  set_tests_properties(player_cli_growing_level_big_in_setup PROPERTIES TIMEOUT 900)
  foreach(case "groups_kept=engine=2048=3072" "groups_deleted=short_growth=256=1024" "geometries_kept=short_growth=256=1024")
    string(REPLACE "=" ";" case "${case}")
    list(GET case 0 work)
    list(GET case 1 config)
    list(GET case 2 bound)
    list(GET case 3 peak)
    set(peak_bound PEAK_MB ${peak})
    if(QZ_SANITIZE)
      set(peak_bound)
    endif()
    qz_player_case(growing_level_${work} CODE 3 GAME ${QZ_GROWING_LEVEL} ${peak_bound}
                   ERROR "[!] Killing VM with reason 'Script call grew the player by more than ${bound} MB (unit scripts/growth.nut, event OnUpdate).'."
                   LINE "[S] Level: ${work} in OnUpdate"
                   ARGS level.nms ${NULL_DEVICES} -C ${config}.cfg -Ds g_work ${work} -time_live 0)
    set_tests_properties(player_cli_growing_level_${work} PROPERTIES TIMEOUT 1200)
  endforeach()
endif()
# The fan-out level (written at build time by make_fan_out.py: f0.nms places three instances of
# f1.nms, and so on 16 templates deep, 17 files under 1 KB that would set up 43 million
# triggers) is set up by the player outside any script call, bounded as a script's call is, with
# the player's own engine.cfg: under an address space of 4,000,000 KB a run time of 3 seconds
# ends its set-up once it has worked that long (each template copied again is work, not loading),
# before any frame, with 3 and one error line (it grew without bound and never reached a frame,
# and under that space printed 2 million lines and aborted after 52 s); without a run time the
# growth bound ends it before the player holds 3 GB; under a smaller space the first memory
# refused ends it, with its line, wherever the system refuses it: a new instance (one "[!] Scene
# could not allocate new instance." where there were millions) or any other allocation of the
# copy. A stop signal ends its set-up as a frame's (player_signals.sh).
# The peaks and spaces are the normal build's: a sanitized player's allocator and shadow memory
# add their own.
if(Python3_Interpreter_FOUND)
  set(QZ_FAN_OUT_GAME ${CMAKE_CURRENT_BINARY_DIR}/games/fan_out)
  add_custom_command(OUTPUT ${QZ_FAN_OUT_GAME}/f16.nms
                     COMMAND ${Python3_EXECUTABLE} ${QZ_PLAYER_GAMES}/fan_out/make_fan_out.py ${QZ_FAN_OUT_GAME}
                     DEPENDS ${QZ_PLAYER_GAMES}/fan_out/make_fan_out.py)
  add_custom_target(engine_fan_out_game ALL DEPENDS ${QZ_FAN_OUT_GAME}/f16.nms)
  set(QZ_FAN_OUT_STOP "[!] Killing VM with reason 'The set-up of 'f0.nms'")
  set(peak_bound PEAK_MB 3072)
  set(address_space ADDRESS_SPACE_KB 4000000)
  if(QZ_SANITIZE)
    set(peak_bound)
    set(address_space)
  endif()
  qz_player_case(fan_out_run_time CODE 3 ERROR "${QZ_FAN_OUT_STOP} ran longer than the run's time of 3 seconds.'." ERRORS_AT_MOST 20
                 GAME ${QZ_FAN_OUT_GAME} ${address_space} ${peak_bound} WITHIN_CPU_MS 60000 REJECT "[H] Scene reset"
                 ARGS f0.nms ${NULL_DEVICES} -time_live 3)
  qz_player_case(fan_out_growth CODE 3 ERROR "${QZ_FAN_OUT_STOP} grew the player by more than 2048 MB.'." ERRORS_AT_MOST 20
                 GAME ${QZ_FAN_OUT_GAME} ${peak_bound} REJECT "[H] Scene reset"
                 ARGS f0.nms ${NULL_DEVICES} -time_live 0 -log_level !*S)
  set_tests_properties(player_cli_fan_out_growth PROPERTIES TIMEOUT 900 RUN_SERIAL TRUE)
  if(NOT QZ_SANITIZE)
    qz_player_case(fan_out_refused CODE 3 ERRORS_AT_MOST 20
                   ERROR_MATCHES "^\\[!\\] (Scene could not allocate new instance\\.|Memory could not be had: the system refused it\\. The run ends\\.)$"
                   LINE "[!] Memory could not be had: the system refused it. The run ends." GAME ${QZ_FAN_OUT_GAME}
                   ADDRESS_SPACE_KB 1500000 REJECT "[H] Scene reset" ARGS f0.nms ${NULL_DEVICES} -time_live 0 -log_level !*S)
  endif()
endif()
# A document of 12,000,000 root tags (some 170 MB as a file, written at build time by
# make_document.py) loaded with MetafileLoad and its roots handed to the script by
# MetafileGetRoots, with the player's own engine.cfg, under address spaces of 800,000 to
# 2,000,000 KB: the load stops part-way where the system refuses it a tag ("[!] Failed to
# allocate tag."), and the run ends with 3 and the stop for memory refused, or for the budget
# where the space holds it (the native-object registry's place for each root threw std::bad_alloc
# through the script library's frames: an abort, 134). One of 1,000,000 root tags is loaded,
# handed out and walked to its end under the smallest of those spaces, and one of 4,000,000 under
# the largest (near what the budget holds: the document, its roots' objects and their list;
# 5,000,000 pass it). Each run takes up to 1.4 GB and some 15 s of processor time of the call's
# 20 s of work (reading the whole document at 2,000,000 KB before its memory is judged): they run
# alone.
if(Python3_Interpreter_FOUND AND NOT QZ_SANITIZE)
  set(QZ_BIG_DOCUMENT ${CMAKE_CURRENT_BINARY_DIR}/games/big_document)
  set(QZ_BIG_DOCUMENT_MAKER ${QZ_PLAYER_GAMES}/big_document/make_document.py)
  add_custom_command(OUTPUT ${QZ_BIG_DOCUMENT}/tags_12000000.nml ${QZ_BIG_DOCUMENT}/tags_4000000.nml ${QZ_BIG_DOCUMENT}/tags_1000000.nml
                            ${QZ_BIG_DOCUMENT}/engine.cfg
                     COMMAND ${CMAKE_COMMAND} -E copy_directory ${QZ_PLAYER_GAMES}/big_document ${QZ_BIG_DOCUMENT}
                     COMMAND ${CMAKE_COMMAND} -E remove ${QZ_BIG_DOCUMENT}/make_document.py
                     COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/engine/player/engine.cfg ${QZ_BIG_DOCUMENT}/engine.cfg
                     COMMAND ${Python3_EXECUTABLE} ${QZ_BIG_DOCUMENT_MAKER} ${QZ_BIG_DOCUMENT}/tags_1000000.nml 1000000
                     COMMAND ${Python3_EXECUTABLE} ${QZ_BIG_DOCUMENT_MAKER} ${QZ_BIG_DOCUMENT}/tags_4000000.nml 4000000
                     COMMAND ${Python3_EXECUTABLE} ${QZ_BIG_DOCUMENT_MAKER} ${QZ_BIG_DOCUMENT}/tags_12000000.nml 12000000
                     DEPENDS ${QZ_BIG_DOCUMENT_MAKER} ${QZ_PLAYER_GAMES}/big_document/level.nms
                             ${QZ_PLAYER_GAMES}/big_document/level.nut ${PROJECT_SOURCE_DIR}/engine/player/engine.cfg)
  add_custom_target(engine_big_document_game ALL DEPENDS ${QZ_BIG_DOCUMENT}/tags_12000000.nml)
  set(QZ_REFUSED "[!] Killing VM with reason 'Script memory could not be had: the system refused it.'.")
  foreach(limit 800000 1200000)
    qz_player_case(big_document_past_address_space_${limit} CODE 3 ERROR "[!] Failed to allocate tag." GAME ${QZ_BIG_DOCUMENT}
                   ADDRESS_SPACE_KB ${limit}
                   ORDER "[S] Document: loading 12000000 tags" "[S] Document: loaded false" "${QZ_REFUSED}" REJECT "roots"
                   ARGS level.nms ${NULL_DEVICES} -C engine.cfg -Di g_tags 12000000 -time_live 0)
    set_tests_properties(player_cli_big_document_past_address_space_${limit} PROPERTIES TIMEOUT 900 RUN_SERIAL TRUE)
  endforeach()
  qz_player_case(big_document_past_address_space_2000000 CODE 3 GAME ${QZ_BIG_DOCUMENT} ADDRESS_SPACE_KB 2000000
                 ERROR "[!] Killing VM with reason 'Script memory passed its budget of 1024 MB (unit level.nut, event OnUpdate).'."
                 LINE "[S] Document: loading 12000000 tags" REJECT "Document: loaded"
                 ARGS level.nms ${NULL_DEVICES} -C engine.cfg -Di g_tags 12000000 -time_live 0)
  set_tests_properties(player_cli_big_document_past_address_space_2000000 PROPERTIES TIMEOUT 900 RUN_SERIAL TRUE)
  foreach(case "800000=1000000=499999500000" "2000000=4000000=7999998000000")
    string(REPLACE "=" ";" case "${case}")
    list(GET case 0 limit)
    list(GET case 1 tags)
    list(GET case 2 sum)
    qz_player_case(big_document_within_address_space_${limit} CODE 0 ERROR NONE GAME ${QZ_BIG_DOCUMENT} ADDRESS_SPACE_KB ${limit}
                   LINE "[S] Document: loaded true" "[S] Document: ${tags} roots" "[S] Document: the roots' values add up to ${sum}"
                   ARGS level.nms ${NULL_DEVICES} -C engine.cfg -Di g_tags ${tags} -time_live 0)
    set_tests_properties(player_cli_big_document_within_address_space_${limit} PROPERTIES TIMEOUT 900 RUN_SERIAL TRUE)
  endforeach()
endif()
# Deep data: chains of a million links (tables or arrays, each holding the one before) dropped
# where the script stands, collected while kept and as a ring no one holds, and kept in a global
# until the scripts close with the run; each ends as the game says, with 0 (the script library
# releases and collects them recursively, on a stack sized for what the memory budget holds).
# Sanitized players take 300,000 links, still far past what a thread's stack holds there.
set(links 1000000)
if(QZ_SANITIZE)
  set(links 300000)
endif()
foreach(case "table_chain=released" "array_chain=released" "collect_chain=${links} links"
             "collect_ring=collected" "global_chain=${links} links")
  string(REPLACE "=" ";" case "${case}")
  list(GET case 0 work)
  list(GET case 1 result)
  qz_player_case(deep_data_${work} CODE 0 ERROR NONE GAME script_bounds
                 LINE "[S] OnUpdate: ${work} ${links} levels give ${result}"
                 ARGS game.ngp -P ${NULL_DEVICES} -time_live 30 -C ${QZ_PLAYER_GAMES}/configs/long_script_calls.cfg
                      -Ds g_work ${work} -Di g_depth ${links} -Ds g_place update)
endforeach()
# A crowd of 10,000 walkers copied by the level's script, each with its update and its logic, a
# gate trigger and a falling ball: the scene hands each of its script stages (updates, logic,
# trigger tests, a physics sub-step's events) to the script machine as one batch of calls.
# Deep work done inside them (chains of a million links dropped in an update, in a collision,
# kept through a collection in a logic call, a deep source compiled in a trigger's handler) has
# the script stack's room, and every walker is updated in every frame; a walker looping for
# ever inside a try in its update is stopped by the call's time bound all the same (exit 3).
qz_player_case(scene_crowd CODE 0 ERROR NONE GAME crowd
               LINE "[S] Level: 10000 walkers awake" "[S] Gate: walker 0 entered"
                    "[S] Gate: a source nested 900 deep gives 1"
                    "[S] Gate: a source nested 1001 deep: too_deep:11: brackets nested more than 1000 deep"
                    "[S] Walker 0: a chain of ${links} tables dropped in an update"
                    "[S] Walker 1: ${links} links kept through a collection in a logic call"
                    "[S] Ball: touched the floor, a chain of ${links} arrays dropped"
                    "[S] Level: 10000 walkers, 1190000 updates and 300000 logic calls, every walker alike: true"
               ARGS level.nms ${NULL_DEVICES} -time_live 1200 -C ${QZ_PLAYER_GAMES}/configs/long_script_calls.cfg -Di g_links ${links})
set_tests_properties(player_cli_scene_crowd PROPERTIES TIMEOUT 1800)
qz_player_case(scene_crowd_runaway CODE 3
               ERROR "[!] Killing VM with reason 'Script call ran longer than 2 seconds (unit crowd.nut, event OnUpdate).'."
               GAME crowd LINE "[S] Walker 5000: looping" REJECT "Walker 5000: caught"
               ARGS level.nms ${NULL_DEVICES} -time_live 1200 -C short_calls.cfg -Ds g_work runaway -Di g_walkers 6000 -Di g_links 1000)
set_tests_properties(player_cli_scene_crowd_runaway PROPERTIES TIMEOUT 1800)
# Deep sources: an expression in parentheses nested 100 deep compiles from a string, a file
# run by Include or dofile and a 2D scene's script; nested past 1,000 (10,000 and 100,000 from a
# string, 20,000 from a file, 40 KB) it is a compile error naming the file and the line of the
# bracket past the bound (100 opened on a line).
foreach(case "compile_string=nested_string" "include_file=nested.nut" "dofile_file=nested.nut"
             "layer_source=nested_layer.nut")
  string(REPLACE "=" ";" case "${case}")
  list(GET case 0 work)
  list(GET case 1 source)
  qz_player_case(deep_source_${work}_100 CODE 0 ERROR NONE GAME script_bounds
                 LINE "[S] OnUpdate: ${work} 100 levels give 1"
                 ARGS game.ngp -P ${NULL_DEVICES} -time_live 30 -Ds g_work ${work} -Di g_depth 100 -Ds g_place update)
  set(depths 20000)
  if(work STREQUAL "compile_string")
    set(depths 10000 100000)
  endif()
  foreach(depth ${depths})
    qz_player_case(deep_source_${work}_${depth} CODE 3
                   ERROR "[!] Killing VM with reason '${source}:11: brackets nested more than 1000 deep'."
                   GAME script_bounds LINE "[S] OnUpdate: ${work} ${depth} levels"
                   ARGS game.ngp -P ${NULL_DEVICES} -time_live 30 -Ds g_work ${work} -Di g_depth ${depth} -Ds g_place update)
  endforeach()
endforeach()
# Errors name their place: a compile error its file and line, a function without a name in the
# call stack its file and line beside NOINFO.
qz_player_case(compile_error_names_file_and_line CODE 3
               ERROR "[!] Killing VM with reason 'broken.nut:2: expression expected'."
               GAME script_bounds
               ARGS game.ngp -P ${NULL_DEVICES} -time_live 30 -I broken.nut -Ds g_work vector -Di g_depth 1 -Ds g_place update)
qz_player_case(anonymous_function_error_names_its_place CODE 3
               ERROR "[!] Killing VM with reason 'the index 'missing' does not exist'."
               GAME script_bounds BLOCK anonymous_error_stack.txt
               ARGS game.ngp -P ${NULL_DEVICES} -time_live 30 -Ds g_work anonymous_error -Di g_depth 0 -Ds g_place layer)
qz_player_case(scene_missing_resource CODE 3 ERROR "[!] In file 'level.nms', line 6: Failed to load geometry 'models/gone.nmo'."
               LINE "[!] Exiting due to missing resources." GAME scene_missing ARGS level.nms ${NULL_DEVICES})
qz_player_case(scene_ignore_missing_resource CODE 0 ERROR "[!] In file 'level.nms', line 6: Failed to load geometry 'models/gone.nmo'."
               REJECT "Exiting due to missing resources."
               GAME scene_missing ARGS level.nms ${NULL_DEVICES} -ignore_missing -time_live 1)
# Textures the player cannot read (a 38-byte TGA declaring 22829 x 8242, a PNG whose only IDAT
# is empty, text named ".tga", a TGA holding half its pixels, a JPEG of arithmetic coding) are
# refused with one line each, before anything of their size is allocated (the first TGA alone
# would take 750 MB and seconds to decode); they stay empty textures and the game plays to its
# time limit. A texture whose file is not there is a missing resource: the run ends at once.
qz_player_case(scene_picture_bomb CODE 0
               ERROR "[!] Picture 'pictures/ball.tga' is too large (22829 x 8242, at most 16384 a side and 256 MB decoded)."
               ONCE "[!] Picture 'pictures/label.png' is cut short." "[!] 'pictures/notes.tga' is not a picture."
                    "[!] Picture 'pictures/cut.tga' is cut short."
                    "[!] 'pictures/arith.jpg' is not a picture the player reads (arithmetic coding, which the JPEG decoder lacks)."
               REJECT "missing resources" PEAK_MB 300 WITHIN_CPU_MS 20000
               GAME picture_bomb ARGS level.nms ${NULL_DEVICES} -time_live 1)
# Pictures of hundreds of MB decoded from files of under 3 MB (make_assets.py): an 8192 x 8192
# PNG, a 4096 x 4096 HDR, an 8192 x 8192 grey JPEG and an 8192 x 8192 run-length TGA, each the
# texture of a scene. Each decodes into its result with a few rows beside it; under gl2 the
# picture goes as soon as the driver and the mipmap levels made on the processor have it, and
# those levels are made from the compressed level 0 four rows at a time. The bounds are the normal
# build's: a sanitized player's allocator and shadow memory add their own, and it decodes 256 MB
# pictures far slower, so these runs are left to the normal build.
if(NOT QZ_SANITIZE)
foreach(kind png hdr jpg tga)
  qz_player_case(scene_picture_bomb_${kind} CODE 0 ERROR NONE REJECT "missing resources" PEAK_MB 300
                 GAME picture_bomb ARGS bomb_${kind}.nms ${NULL_DEVICES} -time_live 1)
  qz_player_case(scene_picture_bomb_${kind}_gl2 CODE 0 ERROR NONE DISPLAY PEAK_MB 800 REJECT "Invalid texture"
                 GAME picture_bomb ARGS bomb_${kind}.nms -r gl2 -m none -time_live 1)
endforeach()
# The four at once: within the total of the textures' pictures (1024 MB by default) all four load;
# past a total of 512 MB ("PictureTotalMB" in the configuration) the JPEG and the TGA are refused
# before decoding, each with its line, and stay empty, where the textures keep their pictures
# (the null renderer); the OpenGL renderer keeps 16-bit texels of each once uploaded (this
# configuration turns TextureForceTrueColor off), and the pictures go: the JPEG loads too.
set(QZ_BOMBS_REFUSED
    "[!] Picture 'pictures/grey.jpg' is refused (8192 x 8192, 256 MB decoded): the pictures loaded take 320 MB of the 512 MB total (PictureTotalMB), the texture stays empty."
    "[!] Picture 'pictures/wall.tga' is refused (8192 x 8192, 256 MB decoded): the pictures loaded take 320 MB of the 512 MB total (PictureTotalMB), the texture stays empty.")
qz_player_case(scene_picture_bombs CODE 0 ERROR "[!] Picture 'pictures/grey.jpg' is refused (8192 x 8192, 256 MB decoded): the pictures loaded take 320 MB of the 512 MB total (PictureTotalMB), the texture stays empty."
               ONCE ${QZ_BOMBS_REFUSED} REJECT "missing resources" PEAK_MB 1150
               GAME picture_bomb ARGS bombs.nms ${NULL_DEVICES} -C smaller_total.cfg -time_live 1)
qz_player_case(scene_picture_bombs_gl2 CODE 0 ERROR "[!] Picture 'pictures/wall.tga' is refused (8192 x 8192, 256 MB decoded): the pictures loaded take 288 MB of the 512 MB total (PictureTotalMB), the texture stays empty."
               REJECT "pictures/grey.jpg' is refused" DISPLAY PEAK_MB 1150
               GAME picture_bomb ARGS bombs.nms -r gl2 -m none -C smaller_total.cfg -time_live 1)
qz_player_case(scene_picture_bombs_within_total CODE 0 ERROR NONE REJECT "refused" PEAK_MB 1150
               GAME picture_bomb ARGS bombs.nms ${NULL_DEVICES} -time_live 1)
endif()
# The total counts what textures hold now: a level loading 16 textures of 1024 x 1024 (4 MB
# decoded each, 64 MB together) under a total of 32 MB (a copy of the player's engine.cfg with
# that PictureTotalMB) takes them all with the OpenGL renderer, whose compressed uploads keep 1 MB
# each once their pictures have gone, and shows the last one; the null renderer keeps the pictures
# themselves, and takes 8. The 8192 x 8192 TGA bomb loaded after them is refused with either,
# the OpenGL run's memory peaking far below its 256 MB (the normal build's bound: a sanitized
# player's allocator and shadow memory add their own).
file(READ ${PROJECT_SOURCE_DIR}/engine/player/engine.cfg QZ_PLAYER_CONFIG)
string(REGEX REPLACE "<PictureTotalMB=[^>]*>" "" QZ_PLAYER_CONFIG "${QZ_PLAYER_CONFIG}")
set(QZ_SMALL_PICTURE_TOTAL ${CMAKE_CURRENT_BINARY_DIR}/games/small_picture_total.cfg)
file(WRITE ${QZ_SMALL_PICTURE_TOTAL} "${QZ_PLAYER_CONFIG}// The player's own, with a small total for the textures' pictures.\n<PictureTotalMB=32>\n")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/engine/player/engine.cfg)
set(QZ_FIT_PEAK PEAK_MB 400)
if(QZ_SANITIZE)
  set(QZ_FIT_PEAK)
endif()
qz_player_case(scene_picture_total_counts_uploads_gl2 CODE 0 DISPLAY ${QZ_FIT_PEAK}
               ERROR "[!] Picture 'pictures/wall.tga' is refused (8192 x 8192, 256 MB decoded): the pictures loaded take 16 MB of the 32 MB total (PictureTotalMB), the texture stays empty."
               LINE "[S] Fit: 16 of 16 textures whole, the bomb empty" TGA frame.tga PIXELS 10,10,00ffffff 150,150,00ffffff 400,300,000000ff
               GAME picture_bomb ARGS fit.nms -r gl2 -m none -C ${QZ_SMALL_PICTURE_TOTAL} -Di g_count 16 -time_live 60)
qz_player_case(scene_picture_total_counts_pixels_kept CODE 0 PEAK_MB 300
               ERROR "[!] Picture 'made.tga' is refused (1024 x 1024, 4 MB decoded): the pictures loaded take 32 MB of the 32 MB total (PictureTotalMB), the texture stays empty."
               LINE "[!] Picture 'pictures/wall.tga' is refused (8192 x 8192, 256 MB decoded): the pictures loaded take 32 MB of the 32 MB total (PictureTotalMB), the texture stays empty."
                    "[S] Fit: 8 of 16 textures whole, the bomb empty"
               GAME picture_bomb ARGS fit.nms ${NULL_DEVICES} -C ${QZ_SMALL_PICTURE_TOTAL} -Di g_count 16 -time_live 60)
# Every picture a script holds counts in the scripts' memory budget, whatever function loaded it:
# six copies of an 8192 x 8192 PNG (256 MB decoded each) kept through EngineLoadPicture or
# PictureLoadContent under a budget of 64 MB (and a PictureTotalMB of 16) are each refused before
# decoding, with the budget's line, and read as empty pictures, the run's memory peaking far below
# one of them (1.2 GB and 286 MB before); one kept under the player's own engine.cfg loads whole.
string(REGEX REPLACE "<ScriptMemoryMB=[^>]*>" "" QZ_SMALL_BUDGET_CONFIG "${QZ_PLAYER_CONFIG}")
set(QZ_SMALL_BUDGET ${CMAKE_CURRENT_BINARY_DIR}/games/small_script_budget.cfg)
file(WRITE ${QZ_SMALL_BUDGET} "${QZ_SMALL_BUDGET_CONFIG}// The player's own, with small bounds for pictures.\n<ScriptMemoryMB=64>\n<PictureTotalMB=16>\n")
foreach(how engine content)
  qz_player_case(scene_six_pictures_past_the_budget_${how} CODE 0 PEAK_MB 200
                 ERROR "[!] Picture 'copy_0.png' of 8192x8192 needs 256 MB, more than the scripts' memory budget of 64 MB leaves."
                 LINE "[!] Picture 'copy_5.png' of 8192x8192 needs 256 MB, more than the scripts' memory budget of 64 MB leaves."
                      "[S] Six: 0 of 6 pictures whole, 6 empty"
                 GAME picture_bomb ARGS six.nms ${NULL_DEVICES} -C ${QZ_SMALL_BUDGET} -Di g_count 6 -Ds g_how ${how} -time_live 60)
  if(NOT QZ_SANITIZE)
    qz_player_case(scene_one_picture_within_the_budget_${how} CODE 0 ERROR NONE PEAK_MB 400
                   LINE "[S] Six: 1 of 1 pictures whole, 0 empty"
                   GAME picture_bomb ARGS six.nms ${NULL_DEVICES} -Di g_count 1 -Ds g_how ${how} -time_live 60)
  endif()
endforeach()
qz_player_case(scene_missing_texture CODE 3 ERROR "[!] In file 'models/gone.nml', line 11: Failed to set texture content from 'pictures/gone.tga'."
               LINE "[!] Exiting due to missing resources." GAME picture_bomb ARGS missing.nms ${NULL_DEVICES} -time_live 30)
# Collision shapes made from geometry files: a ball comes to rest on a triangle-mesh pad
# ("PolyMesh") and a hexagonal convex hull ("Convex") falls and lands flat on it; a second ball,
# dropped by the diagonal of one of the pad's quads, rests where it lands instead of rolling
# away. The bodies' scripts print where they rest.
qz_player_case(scene_mesh_ground CODE 0 ERROR NONE GAME mesh_ground
               LINE "[S] ball lands on pad" "[S] gem lands on pad" "[S] ball rests at 0.4 0.5 0.8"
                    "[S] gem rests at -1.5 0.3 1.0" "[S] edgeball rests at 2.3 0.5 1.2"
               ARGS level.nms ${NULL_DEVICES} -time_live 4)
# Collision shapes built by the scene's script on items the scene file gives none: a ball
# rests on a box floor, a cylinder post stands on its end (half its height up), a ball whose
# collision mask leaves out the floor's group falls through it; a constraint is a null object
# every constraint function refuses. The script stops the game (exit 3) when a check fails.
qz_player_case(scene_shape_yard CODE 0 ERROR NONE GAME shape_yard
               LINE "[S] Post shape: mass 3, turned 1.57" "[S] Constraint: none, enable refused with 'CObject is null'"
                    "[S] ball rests at height 1.0" "[S] post rests at height 1.5" "[S] Shape yard checked"
               ARGS level.nms ${NULL_DEVICES} -time_live 4)
# What an author meets when a file or a handler is wrong: one line naming the fault and its place.
# A "Mesh" or "Convex" collision shape without its geometry file (none given, or its key
# misspelt) is left out of its body with a line, and the ball above it falls through, while the
# right shape beside it holds its ball. A handler declared with another number of parameters
# than its event gives stops the scripts (exit 3) naming the event, the script file and the
# handler's line. A scene file a quote left open makes unreadable gives the file and the line of
# the opening quote, and the project is told it could not be read, not that it is missing (a
# missing file still is). An unknown tag gives its file and line, also after a binary block of
# several lines, a comment and an include over several lines, and in the included file. Rows:
# name, exit code, first error line, arguments, lines printed; fields apart by '^'.
set(QZ_MESH_LEFT_OUT "[*] In file 'no_mesh.nms', line 9: Mesh shape without geometry left out of the body.")
set(QZ_CONVEX_LEFT_OUT "[*] In file 'no_convex.nms', line 9: Convex shape without geometry left out of the body.")
set(QZ_BALLS_ON_GROUNDS "[S] bareball fell through^[S] padball rests at height 0.5")
set(QZ_PARAMETERS "[!] Killing VM with reason 'wrong number of parameters")
set(QZ_AUTHOR_GAME "game.ngp -P -r none -m none -time_live 30 -Ds g_level")
foreach(row
    "shape_without_mesh^0^NONE^no_mesh.nms^${QZ_MESH_LEFT_OUT}^${QZ_BALLS_ON_GROUNDS}"
    "shape_with_misspelt_mesh_key^0^NONE^no_convex.nms^[*] In file 'no_convex.nms', line 9: Unknown tag 'MeshFile' in <PhysicShape>.^${QZ_CONVEX_LEFT_OUT}^${QZ_BALLS_ON_GROUNDS}"
    "scene_handler_parameters^3^${QZ_PARAMETERS} (unit scripts/scene_step.nut, event OnPhysicStep, line 5): the handler takes 1, the event gives 2'.^scene_handler.nms"
    "item_handler_parameters^3^${QZ_PARAMETERS} (unit scripts/touch.nut, event OnCollision, line 6): the handler takes 1, the event gives 2'.^item_handler.nms"
    "scene_file_syntax_error^2^[!] In file 'broken.nms', line 7: Unexpected trailing expression following string object, metatag 'Id'.^broken.nms^[*] Failed to load metafile 'broken.nms'."
    "instantiated_syntax_error^0^[!] In file 'broken.nms', line 7: Unexpected trailing expression following string object, metatag 'Id'.^${QZ_AUTHOR_GAME} broken.nms^[!] Could not instantiate scene 'broken.nms', its file could not be read.^[S] Game: broken.nms instantiated false"
    "instantiated_missing_file^0^[!] Could not instantiate scene 'missing.nms', file not found.^${QZ_AUTHOR_GAME} missing.nms^[*] Could not access file 'missing.nms'.^[S] Game: missing.nms instantiated false"
    "instantiated_unknown_tag^0^NONE^${QZ_AUTHOR_GAME} typo.nms^[*] In file 'typo.nms', line 7: Unknown tag 'TrigerDetected' in <MItem>.^[S] Game: typo.nms instantiated true"
    "unknown_tags_far_down^0^NONE^${QZ_AUTHOR_GAME} far.nms^[*] In file 'far.nms', line 9: Unknown tag 'Preview' in <MItem>.^[*] In file 'far.nms', line 12: Unknown tag 'Glow' in <MItem>.^[*] In file 'parts/crate.nml', line 5: Unknown tag 'TrigerDetected' in <MItem>.^[*] In file 'far.nms', line 21: Unknown tag 'Shiny' in <MItem>.^[S] Game: far.nms instantiated true")
  string(REPLACE "^" ";" row "${row}")
  list(POP_FRONT row name code error args)
  separate_arguments(args)
  if(NOT args MATCHES "game.ngp")
    list(APPEND args -r none -m none -time_live 30)
  endif()
  qz_player_case(author_${name} CODE ${code} ERROR "${error}" GAME author_errors LINE ${row} ARGS ${args})
endforeach()
# An author's slips in scene, geometry and project files. A whole number reads where a decimal is:
# a ball written <Radius=2> <Mass=3> (a logic rate of 30, globals of whole numbers) plays as the
# same level written with decimals, and a puck of <LinearDamping=0> <AngularDamping=0> stops at
# once. A value of another kind, and a tag the record does not know, are one line with the file
# and the line, and the level plays on without it (a level whose script unit is misspelt, until
# its time runs out). Rows: name, arguments, lines printed; fields apart by '^'.
set(QZ_BALL_AT_REST "[S] Level: ball rests at y 2.00 with mass 3.00^[S] Level: ball logic 30.0 a second")
set(QZ_WHOLE_LEVEL "${QZ_BALL_AT_REST}^[S] Level: ambient 2.00, fog 10.00 to 100.00^[S] Level: drawn from camera eye")
foreach(row
    "whole_numbers^whole.nms^${QZ_WHOLE_LEVEL}"
    "decimals^decimal.nms^${QZ_WHOLE_LEVEL}"
    "whole_dampings^damping.nms^[S] Damping: after 1 s the held puck moves at 0.0 and spins at 0.0, the free one moves at 4.0 and spins at 3.0"
    "value_of_another_kind^value_kinds.nms^[*] In file 'value_kinds.nms', line 14: Mass \"heavy\" is not a number: 1.0 kept.^[S] Level: ball rests at y 2.00 with mass 1.00"
    "misspelt_current_camera^camera_typo.nms^[*] In file 'camera_typo.nms', line 20: Unknown tag 'CurrentCamra' in <Scene>.^${QZ_BALL_AT_REST}^[S] Level: drawn from camera Default"
    "misspelt_script_unit^script_typo.nms -time_live 2^[*] In file 'script_typo.nms', line 21: Unknown tag 'ScriptUnti' in <Scene>."
    "misspelt_fog^fog_typo.nms^[*] In file 'fog_typo.nms', line 20: Unknown tag 'Fogg' in <Scene>.^[S] Level: ambient 2.00, fog 0.00 to 0.00"
    "misspelt_globals^global_typo.nms^[*] In file 'global_typo.nms', line 19: Unknown tag 'Global' in <Scene>.^[S] Level: ambient 1.00, fog 0.00 to 0.00"
    "misspelt_global_settings^globals_typo.nms^[*] In file 'globals_typo.nms', line 19: Unknown tag 'FogNaer' in <Globals>.^[*] In file 'globals_typo.nms', line 19: Unknown tag 'AmbientColour' in <Globals>.^[S] Level: ambient 2.00, fog 0.00 to 100.00"
    "misspelt_geometry_tag^geometry_typo.nms^[*] In file 'models/ball.nml', line 8: Unknown tag 'Smoothnes' in <Geometry>.^${QZ_WHOLE_LEVEL}"
    "misspelt_project_tag^game.ngp -P^[*] In file 'game.ngp', line 4: Unknown tag 'Nmae' in <Environment>.^[S] Game: whole.nms instantiated true")
  set(clean)
  if(NOT row MATCHES "\\[\\*\\]")
    set(clean REJECT "[*] ")  # a level without slips reads without a warning
  endif()
  string(REPLACE "^" ";" row "${row}")
  list(POP_FRONT row name args)
  separate_arguments(args)
  if(NOT args MATCHES "-time_live")
    list(APPEND args -time_live 60)
  endif()
  qz_player_case(slips_readers_${name} CODE 0 ERROR NONE GAME slips_readers LINE ${row} ${clean} ARGS ${args} -r none -m none)
endforeach()
# A terrain read from a scene file with its height and blend files: rays down meet the heights
# of its grid (the strip by its far row too, nothing beside it), and a box falling onto its
# plateau comes to rest on it (the game ends itself after 5 s on a fixed frame time); then the
# same game drawn by the OpenGL renderer.
qz_player_case(scene_terrain_field CODE 0 ERROR NONE GAME terrain_field
               LINE "[S] Field: ground at 10 -10 is 2.50" "[S] Field: ground at 36 -44 is 3.00"
                    "[S] Field: ground at 10 -127 is 2.95" "[S] Field: ground at -5 -10 is nothing"
                    "[S] box lands on field" "[S] box rests at 40.0 3.5 -40.0"
               ARGS level.nms ${NULL_DEVICES} -time_live 600)
qz_player_case(scene_terrain_field_gl2 CODE 0 ERROR NONE GAME terrain_field DISPLAY
               LINE "[S] box lands on field" REJECT "[*] "
               ARGS level.nms -r gl2 -m none -time_live 600)
# A terrain of 16 x 16 samples, under one patch, without a blend map: one warning, and the game
# goes on; a box rests on it, and the OpenGL renderer draws its material.
set(QZ_NO_BLEND_MAP "[*] Terrain 'plain' has no blend map 'plain/blend.tga': its first layer alone is drawn, or its material when it has no layer.")
qz_player_case(scene_terrain_plain CODE 0 ERROR NONE GAME terrain_plain
               LINE "${QZ_NO_BLEND_MAP}" "[S] Plain: the box rests at 4.0 2.5 -4.0" REJECT "Exiting due to missing resources."
               ARGS level.nms ${NULL_DEVICES} -time_live 30)
qz_player_case(scene_terrain_plain_gl2 CODE 0 ERROR NONE GAME terrain_plain DISPLAY
               LINE "${QZ_NO_BLEND_MAP}" "[S] Plain: the middle of the view is red, its corner blue"
                    "[S] Plain: the box rests at 4.0 2.5 -4.0"
               ARGS level.nms -r gl2 -m none -time_live 600)
# A level that restarts itself from its own OnUpdate: the reset comes once the frame's
# evaluation is over, puts the box back where it started and runs every OnReset; the
# level's second run ends the game.
qz_player_case(scene_level_restart CODE 0 ERROR NONE GAME level_restart
               LINE "[S] Box: reset 1 puts it at 2.0 5.0 -1.0, speed 0.0"
                    "[S] Level: run 1 starts after 0 frames, box at height 5.0"
                    "[S] Level: restarting, the box has fallen below 4.5: true"
                    "[S] Level: the reset waits for the frame to end, the box is still below 4.5: true"
                    "[S] Box: reset 2 puts it at 2.0 5.0 -1.0, speed 0.0"
                    "[S] Level: run 2 starts after 30 frames, box at height 5.0" "[S] Level: run 2 is over"
               REJECT "Cannot call" ARGS level.nms ${NULL_DEVICES} -time_live 30)
# Forces at any frame rate: a force given every frame for a second, a force given in one frame
# (at 120 and 240 frames a second, one that runs no physics sub-step), a force given before every
# sub-step and a torque given every frame each give the momentum of their time, within 0.5 %.
foreach(rate IN ITEMS "30;2" "60;1" "120;0" "240;0")
  list(GET rate 0 fps)
  list(GET rate 1 steps)
  set(given "${fps} frames a second: 1.00 of what it was given")
  qz_player_case(scene_frame_forces_${fps} CODE 0 ERROR NONE GAME frame_forces
                 LINE "[S] Push: the frame of the first push ran ${steps} physics sub-steps"
                      "[S] Push: every frame at ${given}" "[S] Push: one frame at ${given}"
                      "[S] Push: sub-step at ${given}" "[S] Push: torque at ${given}"
                 ARGS level.nms ${NULL_DEVICES} -Df fps ${fps} -time_live 30)
endforeach()
# SceneEnd called while the game sets up ends it after its first frame.
qz_player_case(scene_end_at_setup CODE 0 ERROR NONE GAME end_at_setup
               LINE "[S] End: asked while setting up" "[S] End: frame 1" REJECT "[S] End: frame 2"
               ARGS level.nms ${NULL_DEVICES} -time_live 30)
# SceneMergeItems of two crates, one turned and lifted: the merged geometry has its bounds, the
# union of the two crates' bounds in the world.
qz_player_case(scene_merge_bounds CODE 0 ERROR NONE GAME merge_bounds
               LINE "[S] Merge: merged bounds -2.500 -0.500 -0.500 to 3.707 2.000 1.207"
                    "[S] Merge: parts' union -2.500 -0.500 -0.500 to 3.707 2.000 1.207"
                    "[S] Merge: the merged bounds are the union of the parts': true"
               ARGS level.nms ${NULL_DEVICES} -time_live 30)
# An instance of a template whose scene script is a plain root ScriptUnit runs that script as
# its own; an instance of the level's own file is refused before the file is read again.
qz_player_case(scene_template_script CODE 0
               ERROR "[!] Instance 'again' refused: template 'level.nms' would instantiate itself (level.nms > level.nms)."
               GAME template_script LINE "[S] Hut: the script of instance 'west' runs" "[S] Level: items west, again, Default, roof"
               ARGS level.nms ${NULL_DEVICES} -time_live 30)
# A level driven by its own script through the scene functions ends itself with SceneEnd: no
# time limit, so only the script's end stops it.
qz_player_case(scene_api_game CODE 0 ERROR NONE GAME scene_api
               LINE "[S] Level: found crate, floor and camera eye" "[S] Level: group boxes holds 2 items"
                    "[S] Level: camera moved, the point ahead shows at 0.5 0.5"
                    "[S] Level: added light lamp, 2 lights now" "[S] Level: crate queued for deletion, still valid true"
                    "[S] Level: crate valid false, items left 4" "[S] Level: the ray hits floor at height 0"
                    "[S] Level: ending"
               REJECT "still running" ARGS level.nms ${NULL_DEVICES} -time_live 0)
set_tests_properties(player_cli_scene_api_game PROPERTIES TIMEOUT 60)
# A level's script paints a picture, blurs it, draws a line, a pixel and a caption, saves it and
# loads it back; a kernel past 32x32 is refused with a line. The saved file holds the painting:
# inside the red square, both sides of its blurred edge, the blue field, the green line composed
# over it (which leaves 1 of blue) and the white corner.
qz_player_case(scene_picture_art CODE 0 ERROR "[!] Convolution kernel too big (33x32), max 32x32."
               GAME picture_art
               LINE "[S] Art: blurred true, a 33x32 kernel false" "[S] Art: the square's edge reads 85 red, 170 blue"
                    "[S] Art: saved true, loaded true at 32x16, same pixels true" "[S] Art: ending"
               TGA art.tga PIXELS 2,2,0000ffff 7,4,5500aaff 8,4,aa0055ff 20,8,ff0000ff 20,12,01ff00ff 31,15,ffffffff
               ARGS level.nms ${NULL_DEVICES} -time_live 5)
# A window size that cannot be made ends the start-up (exit 2) with one line naming the size and
# the configuration file it came from.
foreach(size 0x600 800x-600 100000x600)
  string(REPLACE "x" " x " shown ${size})
  qz_player_case(window_size_${size} CODE 2
                 ERROR "[!] A window of ${shown} pixels (Width and Height in '${QZ_PLAYER_GAMES}/configs/window_${size}.cfg') cannot be made: each side is 1 to 16384."
                 GAME scene ARGS level.nms -r gl2 -m none -time_live 1 -C ${QZ_PLAYER_GAMES}/configs/window_${size}.cfg)
endforeach()
# A game without a boot library of its own gets the player's: every rectangle function gives a
# Rect, without a line about the missing library. A game's own boot library is the one run.
qz_player_case(scene_rect_functions CODE 0 ERROR NONE GAME rect_functions REJECT "Failed to locate"
               LINE "[S] WindowGetRect 0 0 300 120" "[S] WidgetGetRect 2 2 298 118" "[S] TextComputeRect 0 0 true true"
                    "[S] PictureGetRect 0 0 32 16"
               ARGS level.nms ${NULL_DEVICES} -time_live 5)
qz_player_case(scene_rect_own_boot CODE 0 ERROR NONE GAME rect_own_boot LINE "[S] Own Rect: width 48"
               ARGS level.nms ${NULL_DEVICES} -time_live 5)
# A level's script raytraces its view on the CPU into a TGA file through the real player: the
# level holds only its camera, so the file is the background colour (0.2, 0.4, 0.6) everywhere.
qz_player_case(scene_raytrace_view CODE 0 ERROR "[!] Raytracer width 0 is outside 1 to 16384."
               GAME raytrace_view
               LINE "[S] Trace: bound true" "[S] Trace: a 0 x 8 trace false" "[S] Trace: traced true"
                    "[S] Trace: ending"
               TGA view.tga PIXELS 0,0,996633ff 15,7,996633ff 8,4,996633ff
               ARGS level.nms ${NULL_DEVICES} -time_live 5)
# The same drawn by the OpenGL renderer, with a panel whose material samples a picture: the
# renderer lets the texture's pixels go once uploaded, and the trace still shows the picture's
# gold in the middle, the background left and right.
qz_player_case(scene_raytrace_textured_gl2 CODE 0 ERROR NONE GAME raytrace_textured DISPLAY
               LINE "[S] Trace: bound true" "[S] Trace: traced true" "[S] Trace: ending"
               TGA view.tga PIXELS 0,4,996633ff 15,4,996633ff 8,4,14b4e6ff 7,3,14b4e6ff
               ARGS level.nms -r gl2 -m none -time_live 20)
# Two instances of one template scene, each bringing its items and the template's own script,
# and an AI path with a pause, read by the level's script through the scene and path functions.
qz_player_case(scene_instances_and_paths CODE 0 ERROR NONE GAME instances
               LINE "[S] Shed: west set up with 2 items" "[S] Shed: east set up with 2 items"
                    "[S] Level: west crate at x -4, lid above it at y 1.5" "[S] Level: patrol at 2.5 s is at x 10"
                    "[S] Level: closest time to the pause 2" "[S] Level: closest point to (15, 2, 0) at x 15"
                    "[S] Level: east moved, its crate at x 9" "[S] Level: ending"
               ARGS level.nms ${NULL_DEVICES} -time_live 10)
qz_player_case(scene_from_archive CODE 0 ERROR NONE PACK scene ARCHIVE game.qza LINE "[S] Level set up"
               ARGS level.nms -A game.qza ${NULL_DEVICES} -time_live 1)

# Every option with its argument at once; the game fails (exit 3) unless the includes ran and
# the definitions arrived. The game brings no profiler font: the overlay writes with the player's.
qz_player_case(every_option CODE 0 ERROR NONE GAME defines
               ARGS game.ngp -P ${NULL_DEVICES} -time_live 1 -log_level a -C engine.cfg -f ./ -S lib -S lib
                    -I extra.nut -I inlib.nut -Ds s "some text" -Di i 42 -Df f 5.5 -ignore_esc -ignore_missing
                    -ignore_bootstrap -safe_mode -enable_profiler -fallback_disk_fs)
qz_player_case(later_options_overwrite_earlier CODE 0 ERROR NONE GAME project
               ARGS game.ngp -P -r list -m list ${NULL_DEVICES} -time_live 9 -time_live 1)
# Without -C the player reads the "engine.cfg" shipped in its own folder.
qz_player_case(configuration_beside_the_program CODE 0 ERROR NONE GAME project REJECT "engine.cfg"
               ARGS game.ngp -P ${NULL_DEVICES} -time_live 1)
qz_player_case(missing_configuration_is_no_error CODE 0 ERROR NONE GAME project
               LINE "[*] Could not access file 'nothere.cfg'."
               ARGS game.ngp -P ${NULL_DEVICES} -C nothere.cfg -time_live 1)

# Data from an archive: the game's script, only on the disk, is found with the disk as fallback.
qz_player_case(archive_game CODE 0 ERROR NONE PACK project ARCHIVE game.qza
               ARGS game.ngp -P -A game.qza ${NULL_DEVICES} -time_live 1)
qz_player_case(archive_without_fallback CODE 0 ERROR "[!] In file 'game.ngp', line 4: Failed to locate script 'game.nut'."
               GAME split_disk PACK split_archive ARCHIVE game.qza
               ARGS game.ngp -P -A game.qza ${NULL_DEVICES} -time_live 1)
qz_player_case(archive_with_disk_fallback CODE 0 ERROR NONE GAME split_disk PACK split_archive ARCHIVE game.qza
               ARGS game.ngp -P -A game.qza -fallback_disk_fs ${NULL_DEVICES} -time_live 1)
qz_player_case(archive_missing CODE 2 ERROR "[!] Failed to open archive 'nothere.qza'."
               ARGS game.ngp -P -A nothere.qza ${NULL_DEVICES})

# Start-up failures.
qz_player_case(missing_project_file CODE 2 ERROR NONE GAME project LINE "[*] Could not access file 'nothere.ngp'."
               ARGS nothere.ngp -P ${NULL_DEVICES})
qz_player_case(missing_scene_file CODE 2 ERROR NONE GAME project LINE "[*] Could not access file 'nothere.nms'."
               ARGS nothere.nms ${NULL_DEVICES})
qz_player_case(not_a_scene_file CODE 2 ERROR "[!] Could not parse scene. Root tag id is incorrect (Environment)."
               GAME project ARGS game.ngp ${NULL_DEVICES})
qz_player_case(renderer_list CODE 2 ERROR NONE BLOCK renderer_list.txt ARGS game.ngp -r list -m none)
qz_player_case(mixer_list CODE 2 ERROR NONE BLOCK mixer_list.txt ARGS game.ngp -r none -m list)
# The OpenGL renderer opens a window and presents every frame; it is also the default.
qz_player_case(renderer_gl2 CODE 0 ERROR NONE GAME project DISPLAY LINE "[H] Starting OpenGL 3 renderer..."
               ARGS game.ngp -P -r gl2 -m none -time_live 1)
qz_player_case(default_renderer_gl2 CODE 0 ERROR NONE GAME project DISPLAY LINE "[H] Starting OpenGL 3 renderer..."
               ARGS game.ngp -P -m none -time_live 1)
qz_player_case(renderer_unknown CODE 2 ERROR "[!] Unknown renderer ID 'vulkan' (-r list names them)." GAME project
               ARGS game.ngp -P -r vulkan -m none)
# No display to open the window on: one line, and the game does not play unseen. Where the
# display cannot be opened, the video system would fall back to drawing off screen; it does so
# only when asked for by name.
qz_player_case(renderer_no_display CODE 2 GAME project ENV DISPLAY=:4999 WAYLAND_DISPLAY=
               ERROR "[!] No display to open the game's window on: none could be opened (DISPLAY is ':4999')."
               REJECT "Starting OpenGL" ARGS game.ngp -P -r gl2 -m none -time_live 1)
qz_player_case(renderer_off_screen_asked_for CODE 0 ERROR NONE GAME project
               ENV DISPLAY=:4999 WAYLAND_DISPLAY= SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1
               LINE "[H] Starting OpenGL 3 renderer..." ARGS game.ngp -P -r gl2 -m none -time_live 1)
# The mixers: OpenAL Soft's null back-end and SDL's dummy driver play without a sound card; a
# machine without a device fails start-up with the mixer's own line; the capture needs no device.
qz_player_case(mixer_al CODE 0 ERROR NONE GAME project ENV ALSOFT_DRIVERS=null
               LINE "Starting OpenAL1.1 mixer..." "64 mixer channel." "Done."
               ARGS game.ngp -P -r none -m al -time_live 1)
qz_player_case(mixer_al_no_device CODE 2 ERROR "[!] Failed to open default OpenAL device." GAME project
               ${NO_AL_DEVICE} REJECT "No sound device" ARGS game.ngp -P -r none -m al)
qz_player_case(mixer_soft CODE 0 ERROR NONE GAME project ENV SDL_AUDIODRIVER=dummy
               ARGS game.ngp -P -r none -m soft -time_live 1)
qz_player_case(mixer_soft_no_device CODE 2
               ERROR "[!] Failed to open the audio output device (Audio target 'no-such-driver' not available)."
               GAME project ENV SDL_AUDIODRIVER=no-such-driver REJECT "No sound device" ARGS game.ngp -P -r none -m soft)
# Without -m the mixer is OpenAL, and where it opens no other is tried; where it does not, the
# software mixer plays, or else none.
qz_player_case(default_mixer_al CODE 0 ERROR NONE GAME bootstrap ENV ALSOFT_DRIVERS=null REJECT "No sound device"
               LINE "Starting OpenAL1.1 mixer..." "Done." "[S] Game: 30 frames" ARGS game.ngp -P -r none)
qz_player_case(default_mixer_falls_back CODE 0 ERROR "[!] Failed to open default OpenAL device." GAME bootstrap
               ${NO_SOUND_DEVICE} ORDER ${AL_FALLS_BACK} ${SOFT_FALLS_BACK} "[S] Game: 30 frames" ARGS game.ngp -P -r none)
qz_player_case(mixer_file CODE 0 ERROR NONE GAME project WAV out.wav ENV SDL_AUDIODRIVER=no-such-driver
               ALSOFT_DRIVERS=no-such-backend ARGS game.ngp -P -r none -m file out.wav -time_live 1)
qz_player_case(mixer_file_unwritable CODE 2 ERROR "[!] Failed to open WAV file 'no/such/folder/out.wav'."
               GAME project ARGS game.ngp -P -r none -m file no/such/folder/out.wav)
qz_player_case(mixer_unknown CODE 2 ERROR "[!] Unknown mixer ID 'wave' (-m list names them)." GAME project
               ARGS game.ngp -P -r none -m wave)

# Bad command lines: one error line, no usage, exit code 1.
qz_player_case(unknown_option CODE 1 ERROR "[!] Unknown command line parameter '-Z'" ARGS game.ngp -Z)
qz_player_case(option_case_matters CODE 1 ERROR "[!] Unknown command line parameter '-p'" ARGS game.ngp -p)
qz_player_case(options_before_the_input CODE 1 ERROR "[!] Unknown command line parameter 'game.ngp'"
               ARGS -P game.ngp)
qz_player_case(debugger_port_is_not_accepted CODE 1 ERROR "[!] Unknown command line parameter '-d'"
               ARGS game.ngp -d 4000)
qz_player_case(debugger_password_is_not_accepted CODE 1 ERROR "[!] Unknown command line parameter '-dp'"
               ARGS game.ngp -dp secret)
qz_player_case(log_level_none_silences_the_error CODE 1 ERROR NONE ARGS game.ngp -log_level n -Z)
qz_player_case(log_level_errors_only CODE 1 ERROR "[!] Unknown command line parameter '-Z'"
               ARGS game.ngp -log_level ! -Z)

set(missing_argument_cases
  "time_live|-time_live: Missing mask."
  "log_level|-log_level: Missing mask."
  "C|-C: Missing configuration file path."
  "f|-f: Missing root path."
  "A|-A: Missing archive path."
  "r|-r: Missing renderer id."
  "m|-m: Missing mixer id."
  "S|-S: Missing search path."
  "I|-I: Missing include path.")
foreach(entry ${missing_argument_cases})
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 option)
  list(GET parts 1 message)
  qz_player_case(missing_argument_${option} CODE 1 ERROR "[!] ${message}" ARGS game.ngp -${option})
endforeach()
qz_player_case(missing_mixer_output_file CODE 1 ERROR "[!] -m: Missing mixer output file." ARGS game.ngp -m file)
qz_player_case(define_string_without_value CODE 1
               ERROR "[!] -Ds: Incomplete key-value pair. (eg. -Ds my_var \"String Value\")" ARGS game.ngp -Ds name)
qz_player_case(define_string_alone CODE 1
               ERROR "[!] -Ds: Incomplete key-value pair. (eg. -Ds my_var \"String Value\")" ARGS game.ngp -Ds)
qz_player_case(define_int_without_value CODE 1
               ERROR "[!] -Di: Incomplete key-value pair. (eg. -Di my_var 5)" ARGS game.ngp -Di name)
qz_player_case(define_float_without_value CODE 1
               ERROR "[!] -Df: Incomplete key-value pair. (eg. -Df my_var 5.5)" ARGS game.ngp -Df name)

# A chain of 20,000 items, each the child of the next, leaf first (a file of megabytes, written
# at build time by make_deep_chain): it loads, sets up, resets and evaluates; the leaf reports
# where the chain puts it, before and after the root moves.
add_executable(engine_make_deep_chain make_deep_chain.cpp)
target_link_libraries(engine_make_deep_chain PRIVATE qz_scenekit)
set(QZ_DEEP_CHAIN_GAME ${CMAKE_CURRENT_BINARY_DIR}/games/deep_chain)
add_custom_command(OUTPUT ${QZ_DEEP_CHAIN_GAME}/chain.nms
                   COMMAND ${CMAKE_COMMAND} -E copy_directory ${QZ_PLAYER_GAMES}/deep_chain ${QZ_DEEP_CHAIN_GAME}
                   COMMAND engine_make_deep_chain ${QZ_DEEP_CHAIN_GAME}/chain.nms 20000
                   DEPENDS engine_make_deep_chain ${QZ_PLAYER_GAMES}/deep_chain/chain.nut
                           ${QZ_PLAYER_GAMES}/deep_chain/scriptlib/zib.nut ${QZ_PLAYER_GAMES}/deep_chain/tags.nms
                           ${QZ_PLAYER_GAMES}/deep_chain/tags.nut)
add_custom_target(engine_deep_chain_game ALL DEPENDS ${QZ_DEEP_CHAIN_GAME}/chain.nms)
qz_player_case(deep_chain CODE 0 ERROR NONE GAME ${QZ_DEEP_CHAIN_GAME}
               LINE "[S] Leaf set up" "[S] Leaf at 20000" "[S] Leaf moved to 20010"
               ARGS chain.nms ${NULL_DEVICES} -time_live 2)
# Chains of NML tags a script builds (tags.nms), each tag the only child of the one before:
# dropped, and saved, where a chain deeper than the 1,000 levels the reader takes is refused
# with its line before anything is written, and one of 1,000 levels reads back.
set(QZ_TAG_CHAIN_REFUSED "[!] Tag 'a' is nested deeper than 1000 levels, which NML cannot read back.")
foreach(row "drop=300000=NONE=Tags: dropped"
            "save=100000=${QZ_TAG_CHAIN_REFUSED}=Tags: saved false, written false, read back nothing"
            "save=20000=${QZ_TAG_CHAIN_REFUSED}=Tags: saved false, written false, read back nothing"
            "save=1000=NONE=Tags: saved true, written true, read back 1000")
  string(REPLACE "=" ";" row "${row}")
  list(GET row 0 what)
  list(GET row 1 depth)
  list(GET row 2 error)
  list(GET row 3 says)
  qz_player_case(deep_tag_chain_${what}_${depth} CODE 0 ERROR "${error}" GAME ${QZ_DEEP_CHAIN_GAME}
                 LINE "[S] Tags: a chain of ${depth} built" "[S] ${says}" "[S] Tags: dropped"
                 ARGS tags.nms ${NULL_DEVICES} -time_live 120 -Ds g_what ${what} -Di g_depth ${depth})
endforeach()

# 200,000 triggers laid out by the level's script and three bodies falling through them onto
# the floor on a fixed frame time: each reports the triggers it entered and left (the trigger
# test costs the triggers near the bodies, not all of them times every item).
qz_player_case(scene_trigger_field CODE 0 ERROR NONE GAME trigger_field
               LINE "[S] Level: 200000 triggers laid out" "[S] Body a: at rest at y 0 inside 1, through every layer true"
                    "[S] Body b: at rest at y 0 inside 1, through every layer true"
                    "[S] Body c: at rest at y 0 inside 1, through every layer true"
               ARGS level.nms ${NULL_DEVICES} -time_live 600)
# Under address spaces too small for the field, the run ends with 3 and the line of memory
# refused, wherever the system refuses it (a new trigger, with its own line first, laying out
# copies inside a script's call, or the engine's own frame), never an abort (the scene's teardown
# at shutdown aborted, 134). The spaces are the normal build's: a sanitized player's shadow memory
# takes more.
if(NOT QZ_SANITIZE)
  foreach(limit 250000 300000 400000)
    qz_player_case(scene_trigger_field_past_address_space_${limit} CODE 3 ERRORS_AT_MOST 20
                   ERROR_MATCHES "^\\[!\\] (Scene could not allocate new trigger!$|(Killing VM with reason 'Script memory|Memory) could not be had: the system refused it)"
                   GAME trigger_field ADDRESS_SPACE_KB ${limit} ARGS level.nms ${NULL_DEVICES} -time_live 600)
  endforeach()
endif()
# The same 200,000 triggers piled at one place, all in the same cells of the grid, each moved
# once within the pile, half of them deleted by the script and the rest with the scene: within
# 10 CPU seconds, measured by the game (a sanitized player gets more), and the run ends soon
# after (a teardown that searched the cells would take minutes).
if(QZ_SANITIZE)
  set(QZ_PILE_SECONDS 60)
else()
  set(QZ_PILE_SECONDS 10)
endif()
qz_player_case(scene_trigger_pile CODE 0 ERROR NONE GAME trigger_field
               LINE "[S] Level: 200000 triggers piled at one place, moved and half of them deleted within the bound: true"
               WITHIN_CPU_MS 30000 FROM "[S] Level: 200000 triggers piled"
               ARGS level.nms ${NULL_DEVICES} -time_live 600 -Df g_pile_seconds ${QZ_PILE_SECONDS})
# A crate copied from an instance every frame and deleted with its items 90 frames later, then
# the same with groups loaded from a file and deleted as groups: the scene keeps the same items
# and groups from frame 300 to 1200 (no group is left behind for the deletions to walk): the
# copies alive, one more whose deletion waits for the next frame, and the source with its own.
qz_player_case(scene_instance_spawner_copies CODE 0 ERROR NONE GAME instance_spawner
               LINE "[S] Spawner: frame 300: 371 items, 90 crates alive" "[S] Spawner: frame 1200: 371 items, 90 crates alive"
               BLOCK instance_spawner_groups.txt REJECT "Group list follows (93 entries)"
               ARGS level.nms ${NULL_DEVICES} -time_live 600)
qz_player_case(scene_instance_spawner_groups CODE 0 ERROR NONE GAME instance_spawner
               LINE "[S] Spawner: frame 300: 280 items, 90 crates alive" "[S] Spawner: frame 1200: 280 items, 90 crates alive"
               REJECT "Group list follows (92 entries)"
               ARGS level.nms ${NULL_DEVICES} -time_live 600 -Ds g_mode groups)

# A 2D layer of 20,000 sprites chained by the links of its file (written at build time by
# make_sprite_chain) loads, draws and goes; chains of 100,000 widgets are built, deleted by
# their root and left to their 2D scene.
add_executable(engine_make_sprite_chain make_sprite_chain.cpp)
set(QZ_UI_CHAINS_GAME ${CMAKE_CURRENT_BINARY_DIR}/games/ui_chains)
add_custom_command(OUTPUT ${QZ_UI_CHAINS_GAME}/chain.nml
                   COMMAND ${CMAKE_COMMAND} -E copy_directory ${QZ_PLAYER_GAMES}/ui_chains ${QZ_UI_CHAINS_GAME}
                   COMMAND engine_make_sprite_chain ${QZ_UI_CHAINS_GAME}/chain.nml 20000
                   DEPENDS engine_make_sprite_chain ${QZ_PLAYER_GAMES}/ui_chains/game.nut
                           ${QZ_PLAYER_GAMES}/ui_chains/game.ngp ${QZ_PLAYER_GAMES}/ui_chains/scriptlib/zib.nut
                           ${QZ_PLAYER_GAMES}/ui_chains/layer.nml)
add_custom_target(engine_ui_chains_game ALL DEPENDS ${QZ_UI_CHAINS_GAME}/chain.nml)
qz_player_case(project_ui_chains CODE 0 ERROR NONE GAME ${QZ_UI_CHAINS_GAME}
               LINE "[S] Chains: sprite chain loaded, a layer of 1" "[S] Chains: widget chain built"
                    "[S] Chains: widget chain deleted, its root gone" "[S] Chains: ending"
               ARGS game.ngp -P ${NULL_DEVICES} -time_live 600)
# A chain of 1,000,000 containers, and one of vertical sizers, with a canvas at its tip, made
# the base widget of a window that its layer draws: the layout reaches the canvas, centred.
foreach(kind container sizer)
  qz_player_case(project_ui_window_chain_${kind} CODE 0 ERROR NONE GAME ${QZ_UI_CHAINS_GAME}
                 LINE "[S] Chains: a chain of 1000000 ${kind} widgets made the base of a window"
                      "[S] Chains: drawn, the canvas at 46 21 54 29" "[S] Chains: ending"
                 ARGS game.ngp -P ${NULL_DEVICES} -time_live 600 -Ds g_chain ${kind})
endforeach()

# The demo game: a scene of falling bodies, a turntable playing its motion and a lift on a
# command list, reported by its scripts, without and with a window, and its project.
set(QZ_DEMO_GAME ${PROJECT_SOURCE_DIR}/demo/crates)
qz_player_case(demo_scene CODE 0 ERROR NONE GAME ${QZ_DEMO_GAME}
               LINE "[S] A body landed" "[S] Lift: at the top" "[S] Turntable: half a turn"
               "[S] Ball: colour cycling on material 'ball'"
               REJECT "[*] " ARGS crates.nms ${NULL_DEVICES} -time_live 3)
qz_player_case(demo_scene_gl2 CODE 0 ERROR NONE GAME ${QZ_DEMO_GAME} DISPLAY LINE "[S] Crates yard set up (demo version 1)"
               REJECT "[*] " ARGS crates.nms -r gl2 -m none -time_live 2)
# The debug view switched on by the configuration: the overlay (light volumes, target and
# shadow-map thumbnails) is drawn after every frame, and the game runs as before.
qz_player_case(demo_scene_debug_view CODE 0 ERROR NONE GAME ${QZ_DEMO_GAME} DISPLAY
               LINE "[S] Crates yard set up (demo version 1)"
               REJECT "[*] " ARGS crates.nms -r gl2 -m none -time_live 2 -C ${QZ_PLAYER_GAMES}/configs/debug_view.cfg)
# The demo captured by the file mixer: a finished WAV file of the run that is, sample for sample,
# the music (decoded by oggdec) from its first sample on with the thuds of the landings and the
# lift's chime (read by Python's wave module) where they start, as the software mixer plays them.
# Every frame lasts 0.02 s of game time and the yard's show 4 s, so that the landings, and the
# sounds they start, fall on the same frames however long a loaded machine takes to play them.
find_program(QZ_OGGDEC oggdec)
find_program(QZ_OGGENC oggenc)
find_package(Python3 COMPONENTS Interpreter)
if(QZ_OGGDEC AND Python3_Interpreter_FOUND)
  set(demo_capture_check CHECK ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/check_demo_capture.py ${QZ_DEMO_GAME} thud lift)
endif()
qz_player_case(demo_scene_file_mixer CODE 0 ERROR NONE GAME ${QZ_DEMO_GAME} WAV crates.wav LOUD 4000
               LINE "[S] A body landed" "[S] Lift: at the top" "[S] Yard: the show is over" "Loading sound 'sounds/thud.wav'."
               "SelectAudioDemuxer(): Using 'OGG Vorbis stream demuxer'."
               ${demo_capture_check} REJECT "[!] "
               ARGS crates.nms -r none -m file crates.wav -Df g_fixed_frame 0.02 -Df g_show_length 4)
# An author's sound check on the file mixer, on a fixed frame time: a 440 Hz tone in each WAV
# format (written at build time by make_tones.py), each at 440 Hz and its level from the frame
# it started on, then the music streamed on the channel the tones played on, sample for sample
# its decode by oggdec, to its last sample; the music loaded as a sample is a silent sound.
if(QZ_OGGDEC AND Python3_Interpreter_FOUND)
  set(QZ_SOUND_CHECK_GAME ${CMAKE_CURRENT_BINARY_DIR}/games/sound_check)
  add_custom_command(OUTPUT ${QZ_SOUND_CHECK_GAME}/sounds/tone0.wav
                     COMMAND ${CMAKE_COMMAND} -E copy_directory ${QZ_PLAYER_GAMES}/sound_check ${QZ_SOUND_CHECK_GAME}
                     COMMAND ${Python3_EXECUTABLE} ${QZ_PLAYER_GAMES}/sound_check/make_tones.py ${QZ_SOUND_CHECK_GAME}
                             ${PROJECT_SOURCE_DIR}/tests/audio/streams/data/mono22k.ogg
                     DEPENDS ${QZ_PLAYER_GAMES}/sound_check/make_tones.py ${QZ_PLAYER_GAMES}/sound_check/level.nut
                             ${QZ_PLAYER_GAMES}/sound_check/level.nms ${QZ_PLAYER_GAMES}/sound_check/scriptlib/zib.nut)
  add_custom_target(engine_sound_check_game ALL DEPENDS ${QZ_SOUND_CHECK_GAME}/sounds/tone0.wav)
  qz_player_case(sound_check_file_mixer CODE 0
                 ERROR "[!] 'sounds/music.ogg' is Ogg Vorbis: it plays as a stream (MixerStreamStart), not as a sample."
                 GAME ${QZ_SOUND_CHECK_GAME} WAV out.wav
                 LINE "[S] Music as a sample: a sound" "[S] Tone 0: playing" "[S] Tone 6: playing" "[S] Music: playing"
                 "[S] Sound check over"
                 CHECK ${Python3_EXECUTABLE} ${QZ_PLAYER_GAMES}/sound_check/check_capture.py ${QZ_SOUND_CHECK_GAME}/sounds/music.ogg
                 ARGS level.nms -r none -m file out.wav -time_live 30)
endif()
# Streamed music heard as a player hears it, through the real mixers' outputs (SDL's disk driver
# for the software mixer, OpenAL Soft's wave back-end for OpenAL, both in real time): 2 s of
# tones (written at build time by make_stream.py) started in the first frame play without a
# silence longer than 50 ms, whatever the frames do: fast frames, one frame of 0.5 s, every frame
# 0.15 s (software) or 0.3 s (OpenAL), each made slow by the game's script sleeping on the main
# thread. The decoder threads feed the outputs meanwhile.
if(Python3_Interpreter_FOUND AND QZ_OGGENC)
  set(QZ_STREAM_FRAMES_GAME ${CMAKE_CURRENT_BINARY_DIR}/games/stream_frames)
  add_custom_command(OUTPUT ${QZ_STREAM_FRAMES_GAME}/sounds/tones.ogg
                     COMMAND ${CMAKE_COMMAND} -E copy_directory ${QZ_PLAYER_GAMES}/stream_frames ${QZ_STREAM_FRAMES_GAME}
                     COMMAND ${Python3_EXECUTABLE} ${QZ_PLAYER_GAMES}/stream_frames/make_stream.py ${QZ_STREAM_FRAMES_GAME}
                     DEPENDS ${QZ_PLAYER_GAMES}/stream_frames/make_stream.py ${QZ_PLAYER_GAMES}/stream_frames/level.nut
                             ${QZ_PLAYER_GAMES}/stream_frames/level.nms ${QZ_PLAYER_GAMES}/stream_frames/alsoft.conf
                             ${QZ_PLAYER_GAMES}/stream_frames/scriptlib/zib.nut)
  add_custom_target(engine_stream_frames_game ALL DEPENDS ${QZ_STREAM_FRAMES_GAME}/sounds/tones.ogg)
  # qz_stream_case(<name> <mixer id> <arguments...>): the game on that mixer, its output checked.
  function(qz_stream_case name mixer)
    set(check CHECK ${Python3_EXECUTABLE} ${QZ_PLAYER_GAMES}/stream_frames/check_silence.py)
    if(mixer STREQUAL "soft")
      set(output ENV SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=out.raw OUTPUT out.raw ${check} --raw 48000 50)
    else()
      set(output ENV ALSOFT_DRIVERS=wave ALSOFT_CONF=alsoft.conf OUTPUT out.wav ${check} 50)
    endif()
    qz_player_case(stream_${mixer}_${name} CODE 0 ERROR NONE GAME ${QZ_STREAM_FRAMES_GAME} ${output}
                   LINE "[S] Stream: playing" "[S] Stream: over" ARGS level.nms -r none -m ${mixer} -time_live 60 ${ARGN})
  endfunction()
  qz_stream_case(first_frame soft)
  qz_stream_case(first_frame al)
  qz_stream_case(long_frame soft -Di g_long_frame_ms 500)
  qz_stream_case(long_frame al -Di g_long_frame_ms 500)
  qz_stream_case(slow_frames soft -Di g_frame_ms 150)
  qz_stream_case(slow_frames al -Di g_frame_ms 300)
  # A looping stream across one long frame of 3 s right after its start, while its decoder
  # reaches the end of the file (2 s): it loops where it is decoded, with no silence over 50 ms,
  # until the game stops it after 4.5 s. A player that looped it between frames fell silent for
  # the second the frame outlasted the file (a frame of 2 s ended as the music did).
  set(ms 3000)
  foreach(mixer soft al)
    if(mixer STREQUAL "soft")
      set(output ENV SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=out.raw OUTPUT out.raw CHECK ${Python3_EXECUTABLE}
          ${QZ_PLAYER_GAMES}/stream_frames/check_silence.py --raw 48000 --any-music --least 4 50)
    else()
      set(output ENV ALSOFT_DRIVERS=wave ALSOFT_CONF=alsoft.conf OUTPUT out.wav CHECK ${Python3_EXECUTABLE}
          ${QZ_PLAYER_GAMES}/stream_frames/check_silence.py --any-music --least 4 50)
    endif()
    qz_player_case(stream_${mixer}_loop_long_frame CODE 0 ERROR NONE GAME ${QZ_STREAM_FRAMES_GAME} ${output}
                   LINE "[S] Stream: playing, looping" "[S] Stream: a frame of ${ms} ms" "[S] Stream: stopped" "[S] Stream: over"
                   ARGS level.nms -r none -m ${mixer} -time_live 60 -Di g_loop 1 -Df g_long_frame_at 0 -Di g_long_frame_ms ${ms}
                   -Df g_stop_at 4.5)
  endforeach()
  # The demo as ./play.sh plays it (gl2), on the software mixer, on one core (its frames then take
  # a tenth of a second or more): its music plays without a silence longer than 50 ms. Its frames
  # count 0.1 s each and its show 8 s, after which the yard ends itself: the music plays for 80
  # frames (a second at least) however long the first ones take to build the renderer's programs.
  qz_player_case(demo_scene_soft_one_core CODE 0 ERROR NONE GAME ${QZ_DEMO_GAME} DISPLAY
                 ENV SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=out.raw LINE "[S] A body landed" "[S] Yard: the show is over"
                 OUTPUT out.raw CHECK ${Python3_EXECUTABLE} ${QZ_PLAYER_GAMES}/stream_frames/check_silence.py --raw 48000
                 --any-music --least 1 50
                 CORE alone ARGS crates.nms -r gl2 -m soft -Df g_fixed_frame 0.1 -Df g_show_length 8 -time_live 0)
  set_tests_properties(player_cli_demo_scene_soft_one_core PROPERTIES TIMEOUT 900)
endif()
# What a game asks of the mixer, each case on every mixer through its real output (the file
# mixer's WAV on a fixed frame time of 0.02 s, SDL's disk driver, OpenAL Soft's wave back-end),
# with the sounds of games/mixer_cases/make_sounds.py:
# - pause: a looping sample and a stream paused at 2 s and resumed at 4 s read paused meanwhile;
#   the output is silent for the pause and sounds again after it, and on the software mixers
#   (which pan the sample left and the stream right) each resumes where it was paused, the
#   capture to the frame, sample for sample.
# - start_pause: the same channels paused in the frame that started them, beside a click played
#   then, read paused; the output is silent from the click's end to their resume at 1 s, and on
#   the software mixers each plays from its first sample after it.
# - effects: on the software mixer the clicks are heard within 0.1 s of the frames (of about 60
#   a second) that play them.
# - past_end: four channels looping a 3.7 s stream from a loop position of 5 s loop from its
#   start with one line each, and the run ends at its -time_live, the capture holding 9 s of
#   sound at least, the main thread idle (a capture froze there).
# - missing: a music file that is not there is named, with the script's line that asked.
if(Python3_Interpreter_FOUND AND QZ_OGGENC AND QZ_OGGDEC)
  set(QZ_MIXER_CASES_GAME ${CMAKE_CURRENT_BINARY_DIR}/games/mixer_cases)
  add_custom_command(OUTPUT ${QZ_MIXER_CASES_GAME}/sounds/music.ogg
                     COMMAND ${CMAKE_COMMAND} -E copy_directory ${QZ_PLAYER_GAMES}/mixer_cases ${QZ_MIXER_CASES_GAME}
                     COMMAND ${Python3_EXECUTABLE} ${QZ_PLAYER_GAMES}/mixer_cases/make_sounds.py ${QZ_MIXER_CASES_GAME}
                     DEPENDS ${QZ_PLAYER_GAMES}/mixer_cases/make_sounds.py ${QZ_PLAYER_GAMES}/mixer_cases/level.nut
                             ${QZ_PLAYER_GAMES}/mixer_cases/level.nms ${QZ_PLAYER_GAMES}/mixer_cases/alsoft.conf
                             ${QZ_PLAYER_GAMES}/mixer_cases/scriptlib/zib.nut)
  add_custom_target(engine_mixer_cases_game ALL DEPENDS ${QZ_MIXER_CASES_GAME}/sounds/music.ogg)
  set(mixer_case_dir ${QZ_PLAYER_GAMES}/mixer_cases)
  set(pause_lines LINE "[S] Pause: paused, hum paused, music paused" "[S] Pause: still paused, hum paused, music paused"
                       "[S] Pause: resumed, hum playing, music playing" "[S] Pause: over")
  # qz_mixer_case(<case> <mixer> <check script and its arguments before the output...> [ARGS <more arguments>]):
  # the case on that mixer, its output checked.
  function(qz_mixer_case which mixer)
    cmake_parse_arguments(M "" "" "CHECK;ARGS;LINE" ${ARGN})
    set(check CHECK ${Python3_EXECUTABLE} ${mixer_case_dir}/${M_CHECK})
    if(mixer STREQUAL "file")
      set(output WAV out.wav ${check})
      set(mixer_args -m file out.wav -Df g_fixed_frame 0.02)
    elseif(mixer STREQUAL "soft")
      list(INSERT check 3 --raw)
      set(output ENV SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=out.raw OUTPUT out.raw ${check})
      set(mixer_args -m soft)
    else()
      set(output ENV ALSOFT_DRIVERS=wave ALSOFT_CONF=alsoft.conf OUTPUT out.wav ${check})
      set(mixer_args -m al)
    endif()
    qz_player_case(mixer_${which}_${mixer} CODE 0 ERROR NONE GAME ${QZ_MIXER_CASES_GAME} ${output} LINE ${M_LINE}
                   ARGS level.nms -r none ${mixer_args} -Ds g_case ${which} ${M_ARGS})
  endfunction()
  qz_mixer_case(pause file CHECK check_pause.py --sides ${QZ_MIXER_CASES_GAME}/sounds 0.03 ${pause_lines} ARGS -time_live 60)
  qz_mixer_case(pause soft CHECK check_pause.py --sides ${QZ_MIXER_CASES_GAME}/sounds 0.3 ${pause_lines} ARGS -time_live 60)
  qz_mixer_case(pause al CHECK check_pause.py 0.3 ${pause_lines} ARGS -time_live 60)
  set(start_pause_lines LINE "[S] Start pause: paused, hum paused, music paused"
                             "[S] Start pause: still paused, hum paused, music paused"
                             "[S] Start pause: resumed, hum playing, music playing" "[S] Start pause: over")
  set(start_pause --pause-at 0.03 --pause 0.97 --marker)
  qz_mixer_case(start_pause file CHECK check_pause.py --sides ${QZ_MIXER_CASES_GAME}/sounds ${start_pause} 0.03
                ${start_pause_lines} ARGS -time_live 60)
  qz_mixer_case(start_pause soft CHECK check_pause.py --sides ${QZ_MIXER_CASES_GAME}/sounds ${start_pause} 0.3
                ${start_pause_lines} ARGS -time_live 60)
  qz_mixer_case(start_pause al CHECK check_pause.py ${start_pause} 0.3 ${start_pause_lines} ARGS -time_live 60)
  qz_mixer_case(effects soft CHECK check_effects.py 0.1 LINE "[S] Effects: over" ARGS -time_live 60)
  set(past_end_line "[*] Loop position 5000 ms of stream 'sounds/music.ogg' lies past its end: it loops from its start.")
  foreach(mixer file soft al)
    set(check ${QZ_PLAYER_GAMES}/stream_frames/check_silence.py --any-music --least 9 50)
    if(mixer STREQUAL "file")
      set(output WAV out.wav CHECK ${Python3_EXECUTABLE} ${check})
    elseif(mixer STREQUAL "soft")
      set(output ENV SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=out.raw OUTPUT out.raw CHECK ${Python3_EXECUTABLE} ${check} --raw 48000)
    else()
      set(output ENV ALSOFT_DRIVERS=wave ALSOFT_CONF=alsoft.conf OUTPUT out.wav CHECK ${Python3_EXECUTABLE} ${check})
    endif()
    set(mixer_args -m ${mixer})
    if(mixer STREQUAL "file")
      set(mixer_args -m file out.wav)
    endif()
    qz_player_case(mixer_past_end_${mixer} CODE 0 ERROR NONE GAME ${QZ_MIXER_CASES_GAME} ${output}
                   LINE "[S] Past end: four channels looping from 5000 ms" "${past_end_line}"
                   WITHIN_CPU_MS 5000 FROM "[S] Past end: four channels looping from 5000 ms"
                   ARGS level.nms -r none ${mixer_args} -Ds g_case past_end -time_live 10)
  endforeach()
  qz_player_case(mixer_missing_music CODE 0
                 ERROR "[!] In file 'level.nut', line 106: Failed to open content stream 'sounds/gone.ogg'."
                 GAME ${QZ_MIXER_CASES_GAME} LINE "[S] Missing: channel -1"
                 ARGS level.nms -r none -m file out.wav -Ds g_case missing -time_live 1)
  # long_samples on the software mixer: while music plays, a 60 s 24-bit sample and a 30 s float one
  # load and play (written once by make_sounds.py --long, outside the game's folder), and the main
  # thread never holds the sound device's lock for over 5 ms of its processor time at a time
  # (timed by audio_lock_holds.c, loaded before the player: with the address sanitizer, whose
  # runtime must come first in the process, the case runs in the normal build alone).
  set(QZ_LONG_SAMPLES ${CMAKE_CURRENT_BINARY_DIR}/games/long_samples)
  add_custom_command(OUTPUT ${QZ_LONG_SAMPLES}/long24.wav
                     COMMAND ${Python3_EXECUTABLE} ${QZ_PLAYER_GAMES}/mixer_cases/make_sounds.py --long ${QZ_LONG_SAMPLES}
                     DEPENDS ${QZ_PLAYER_GAMES}/mixer_cases/make_sounds.py)
  add_custom_target(engine_long_samples ALL DEPENDS ${QZ_LONG_SAMPLES}/long24.wav)
  add_library(engine_audio_lock_holds SHARED audio_lock_holds.c)
  target_link_libraries(engine_audio_lock_holds PRIVATE SDL2::SDL2 dl)
  if(NOT QZ_SANITIZE)
    qz_player_case(mixer_long_samples_soft CODE 0 ERROR NONE GAME ${QZ_MIXER_CASES_GAME}
                   ENV SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=out.raw QZ_LOCK_HOLDS=holds.txt
                       LD_PRELOAD=$<TARGET_FILE:engine_audio_lock_holds>
                   OUTPUT holds.txt CHECK ${Python3_EXECUTABLE} ${mixer_case_dir}/check_holds.py 5 out.raw
                   LINE "[S] Long samples: 60 s of 24-bit stereo, 60000 ms, on channel 1"
                        "[S] Long samples: 30 s of float stereo, 30000 ms, on channel 2" "[S] Long samples: over"
                   ARGS level.nms -r none -m soft -S ${QZ_LONG_SAMPLES} -Ds g_case long_samples -time_live 60)
  endif()
endif()
# Sounds that are no samples (an Ogg Vorbis file, a WAV cut short) load as silent sounds, each
# with its reader's line and the failed load's: their length is 0, and playing them raises no
# script error and plays nothing (the file mixer's capture is silent until the beep the level
# plays half a second in); OpenAL plays them as nothing too.
set(bad_sounds_lines
    ERROR "[!] 'sounds/tune.ogg' is Ogg Vorbis: it plays as a stream (MixerStreamStart), not as a sample."
    ONCE "[!] Failed to load sound from 'sounds/tune.ogg'." "[!] mangled WAV 'data' chunk in 'sounds/damaged.wav'."
         "[!] Failed to load sound from 'sounds/damaged.wav'."
    LINE "[S] sounds/tune.ogg: a sound of 0 ms" "[S] sounds/tune.ogg: played"
         "[S] sounds/damaged.wav: a sound of 0 ms" "[S] sounds/damaged.wav: played" "[S] Beep: playing")
qz_player_case(bad_sounds_file_mixer CODE 0 GAME bad_sounds ${bad_sounds_lines}
               WAV out.wav CHECK $<TARGET_FILE:engine_wav_peak> --silent-before 0.45 2000
               ARGS level.nms -r none -m file out.wav -time_live 30)
qz_player_case(bad_sounds_openal CODE 0 GAME bad_sounds ${bad_sounds_lines} ENV ALSOFT_DRIVERS=null
               ARGS level.nms -r none -m al -time_live 30)
# The demo on OpenAL Soft's null back-end: its sounds and its music stream play without a sound card.
qz_player_case(demo_scene_openal CODE 0 ERROR NONE GAME ${QZ_DEMO_GAME} ENV ALSOFT_DRIVERS=null
               LINE "[S] A body landed" "[H] OGG Vorbis audio stream 44100hz 16bit 2 channel(s)."
               REJECT "[!] " ARGS crates.nms -r none -m al -time_live 2)
# Without a time limit the yard ends itself once its show is over.
qz_player_case(demo_scene_end CODE 0 ERROR NONE GAME ${QZ_DEMO_GAME} LINE "[S] A body landed" "[S] Yard: the show is over"
               REJECT "[*] " ARGS crates.nms ${NULL_DEVICES} -time_live 0)
set_tests_properties(player_cli_demo_scene_end PROPERTIES TIMEOUT 120)
# The 2D layer's script builds a settings window of widgets (a text, a check box, a button). The
# runs end with the yard's show (8 s of game time) on a fixed frame time of 0.1 s, so that the
# HUD fades in first however slowly the machine draws its frames.
qz_player_case(demo_project CODE 0 ERROR NONE GAME ${QZ_DEMO_GAME} LINE "[S] Crates project set up" "[S] A body landed"
               "[S] Hud: settings window built, sound on" "[S] Hud: faded in, badge 'Yard ready'"
               "[S] Yard: the show is over" REJECT "[*] " ARGS crates.ngp -P ${NULL_DEVICES} -Di g_end_with_show 1 -Df g_fixed_frame 0.1 -time_live 0)
set_tests_properties(player_cli_demo_project PROPERTIES TIMEOUT 300)
# The project in a window: the yard and its 2D overlay (a skinned window and sprites moved by
# the command lists of hud.nml, faded in from black).
qz_player_case(demo_project_gl2 CODE 0 ERROR NONE GAME ${QZ_DEMO_GAME} DISPLAY
               LINE "[S] Crates project set up" "[S] Hud: settings window built, sound on" "[S] Hud: faded in, badge 'Yard ready'"
               "[S] Yard: the show is over" REJECT "[*] " ARGS crates.ngp -P -r gl2 -m none -Di g_end_with_show 1 -Df g_fixed_frame 0.1 -time_live 0)
set_tests_properties(player_cli_demo_project_gl2 PROPERTIES TIMEOUT 300)

# A spawning game on the demo's models: a body made by script every frame, bodies deleted by
# age, on collision and by a trigger, a group of five items loaded and deleted twice a second,
# a lamp swapped, a material retextured and the scene reset every ten seconds; 25 s of play on
# a fixed frame time in a 400 x 300 window, no frame stuck for 30 s of real time. A crate's side
# seen almost edge-on took llvmpipe's anisotropic filter 5 s of work in one frame of this run
# (and up to minutes in longer ones); a frame's usual work is under 0.2 s (some seconds in the
# sanitizer build on a loaded machine), so the bound catches a stuck frame and not a slow machine.
# The first second of play is not checked: its first draws compile the renderer's programs (34 s
# in the sanitizer build on two loaded cores).
qz_player_case(spawner_gl2 CODE 0 ERROR NONE GAME spawner DISPLAY
               LINE "[S] Spawner: 25 s played, 750 bodies made, 2 resets" "[S] Spawner: reset after 601 bodies"
               REJECT "long frame of"
               ARGS spawner.ngp -P -r gl2 -m none -S ${QZ_DEMO_GAME} -C ${QZ_PLAYER_GAMES}/configs/window_400x300.cfg
                    -Df g_long 30)
set_tests_properties(player_cli_spawner_gl2 PROPERTIES TIMEOUT 900)
# The same game without a window: its scripts make, load, delete and reset the same.
qz_player_case(spawner CODE 0 ERROR NONE GAME spawner
               LINE "[S] Spawner: 25 s played, 750 bodies made, 2 resets" "[S] Spawner: reset after 601 bodies"
               REJECT "[*] " ARGS spawner.ngp -P ${NULL_DEVICES} -S ${QZ_DEMO_GAME})

# The on-screen profiler over the demo, in scene and in project mode, with the demo's font.
qz_player_case(demo_scene_profiler CODE 0 ERROR NONE GAME ${QZ_DEMO_GAME} DISPLAY LINE "[S] Crates yard set up (demo version 1)"
               REJECT "[*] " ARGS crates.nms -r gl2 -m none -enable_profiler -time_live 2)
qz_player_case(demo_project_profiler CODE 0 ERROR NONE GAME ${QZ_DEMO_GAME} DISPLAY LINE "[S] Crates project set up"
               REJECT "[*] " ARGS crates.ngp -P -r gl2 -m none -enable_profiler -time_live 2)

# The profiler of a game without fonts/ writes with the player's own raster font: its frame, read
# back by the game's script, is lit where the profiler writes.
qz_player_case(scene_profiler_own_font CODE 0 ERROR NONE GAME profiler_font DISPLAY REJECT "[*] "
               LINE "[S] Profiler text: lit where it writes, dark away from it"
               TGA frame.tga PIXELS 799,599,000000ff ARGS level.nms -r gl2 -m none -enable_profiler -time_live 20)

# The render scale and shadow-map size a game sets, by its script while it runs or under
# "Registry" in its engine.cfg at start-up, take effect: the frame read back by the script has
# hard edges at scale 1 and mixed ones at scale 2.
qz_player_case(scene_render_settings_by_script CODE 0 ERROR NONE GAME render_settings DISPLAY REJECT "[*] "
               LINE "[S] At start-up: render scale -1, hard edges" "[S] Set by the script: render scale 2, mixed edges"
               ARGS level.nms -r gl2 -m none -time_live 20)
qz_player_case(scene_render_settings_by_config CODE 0 ERROR NONE GAME render_settings DISPLAY REJECT "[*] "
               LINE "[S] At start-up: render scale 2, mixed edges"
               ARGS level.nms -r gl2 -m none -time_live 20 -C ${QZ_PLAYER_GAMES}/configs/render_scale_2.cfg)
qz_player_case(scene_render_settings_by_config_whole CODE 0 ERROR NONE GAME render_settings DISPLAY REJECT "[*] "
               LINE "[S] At start-up: render scale 1, hard edges"
               ARGS level.nms -r gl2 -m none -time_live 20 -C ${QZ_PLAYER_GAMES}/configs/render_scale_whole_1.cfg)

# A copy of the player whose shader library holds a program that does not compile: the sharpen
# effect's (core::sharpen).
set(QZ_BROKEN_PROGRAM_PLAYER ${CMAKE_CURRENT_BINARY_DIR}/broken_program_player)
add_custom_command(OUTPUT ${QZ_BROKEN_PROGRAM_PLAYER}/quazel
                   COMMAND ${CMAKE_COMMAND} -DPLAYER=$<TARGET_FILE:quazel> -DOUT=${QZ_BROKEN_PROGRAM_PLAYER}
                           -P ${CMAKE_CURRENT_LIST_DIR}/make_broken_program_player.cmake
                   DEPENDS quazel ${CMAKE_CURRENT_LIST_DIR}/make_broken_program_player.cmake)
add_custom_target(engine_broken_program_player ALL DEPENDS ${QZ_BROKEN_PROGRAM_PLAYER}/quazel)
# A program of the shader library that does not compile, first asked for in a later frame (the
# camera's sharpen effect from its third update on): compiled at that first use, one line says
# so then, the effect is skipped, leaving the frame as it was without it, and the game goes on
# to its end. On the player itself the same game's effect changes the frame.
set(QZ_SHARPEN_FAILED "[!] Shader 'core::sharpen' failed to build<semicolon> it is not used.")
qz_player_case(broken_program_in_a_later_frame CODE 0 ERROR ${QZ_SHARPEN_FAILED} ONCE ${QZ_SHARPEN_FAILED}
               PLAYER ${QZ_BROKEN_PROGRAM_PLAYER}/quazel GAME broken_program DISPLAY
               ORDER "[S] Sharpen asked for" ${QZ_SHARPEN_FAILED} "[S] The sharpen effect left the frame as it was"
                     "[S] Level: ended once the frames were compared"
               ARGS level.nms -r gl2 -m none -time_live 60)
qz_player_case(sharpen_in_a_later_frame CODE 0 ERROR NONE GAME broken_program DISPLAY
               LINE "[S] The sharpen effect changed the frame" "[S] Level: ended once the frames were compared"
               ARGS level.nms -r gl2 -m none -time_live 60)

# The demo under valgrind: no memory error and no definite leak in a short run (builds without
# the sanitizers only).
find_program(QZ_VALGRIND valgrind)
if(QZ_VALGRIND AND NOT QZ_SANITIZE)
  add_test(NAME player_demo_valgrind
           COMMAND ${QZ_VALGRIND} --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite
                   $<TARGET_FILE:quazel> crates.nms -r none -m none -time_live 1
           WORKING_DIRECTORY ${QZ_DEMO_GAME})
  set_tests_properties(player_demo_valgrind PROPERTIES LABELS valgrind)
endif()

# qz_own_display_test(<name> <script> <arguments...>): a test script run with software rendering
# on an X server of its own (other tests' windows can take neither its pointer nor its focus);
# exit code 77 skips it. The script waits on the player as long as it makes progress: the time
# limit, for a player that never answers, leaves a sanitized player on loaded cores its minutes
# (one beside a -j8 build on two cores took 16 minutes to start, answer three clicks and end).
function(qz_own_display_test name script)
  add_test(NAME ${name} COMMAND bash ${PROJECT_SOURCE_DIR}/tests/own_display.sh bash ${CMAKE_CURRENT_SOURCE_DIR}/${script} ${ARGN})
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 LABELS gl TIMEOUT 1800
    ENVIRONMENT "LIBGL_ALWAYS_SOFTWARE=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")
endfunction()

# The demo played with real X events (xdotool): the space bar and a left click kick the ball.
# It runs on a display of its own: other tests' windows can take neither its pointer nor its focus.
qz_own_display_test(player_demo_input player_input.sh $<TARGET_FILE:quazel> ${QZ_DEMO_GAME}
                    ${CMAKE_CURRENT_BINARY_DIR}/player_runs/demo_input)

# The demo's "Sound" check box clicked twice with real X events (xdotool): off, then on again,
# the file mixer's capture silent in between and not before or after, and the ball not kicked.
qz_own_display_test(player_demo_sound player_demo_sound.sh $<TARGET_FILE:quazel> ${QZ_DEMO_GAME}
                    ${CMAKE_CURRENT_BINARY_DIR}/player_runs/demo_sound $<TARGET_FILE:engine_wav_peak>)

# The demo's project full screen at a size the display does not offer, and in a window resized
# while it runs: the HUD's button is clicked where it is drawn, and clicks measure the window.
foreach(how fullscreen resize)
  qz_own_display_test(player_fit_window_${how} player_fit_window.sh $<TARGET_FILE:quazel> ${QZ_DEMO_GAME}
                      ${CMAKE_CURRENT_BINARY_DIR}/player_runs/fit_window_${how} ${how})
endforeach()

# A game's 2D layer played with real X events (xdotool): a click on its button window reaches
# the window's script handler through the player's mouse. On a display of its own: other
# tests' windows can take neither its pointer nor its focus.
qz_own_display_test(player_ui_click player_ui_click.sh $<TARGET_FILE:quazel> ${QZ_PLAYER_GAMES}/ui_click
                    ${CMAKE_CURRENT_BINARY_DIR}/player_runs/ui_click)

# SIGTERM and SIGINT end a run like Escape (exit code 0 and its shutdown lines, where the 5 s a
# held frame is given would end it with 128 + the signal)
# with and without a window, a run whose level is still being set up included (the fan-out
# level, before its first frame); a second one ends a run whose frame is held (its script waits in a
# native call) at once, and the first alone ends it after 5 s, each with one line and the exit
# code 128 + the signal; a run so ended in the middle of a save leaves the old file whole and
# nothing beside it.
foreach(signal TERM INT)
  qz_own_display_test(player_signal_${signal}_gl2 player_signals.sh $<TARGET_FILE:quazel> ${QZ_PLAYER_GAMES}/script_bounds
                      ${CMAKE_CURRENT_BINARY_DIR}/player_runs/signal_${signal}_gl2 gl2 ${signal} once)
  set(game ${QZ_PLAYER_GAMES}/script_bounds)
  foreach(how once again held save setup)
    if(how STREQUAL "setup")
      if(NOT QZ_FAN_OUT_GAME)
        continue()
      endif()
      set(game ${QZ_FAN_OUT_GAME})
    endif()
    add_test(NAME player_signal_${signal}_${how}
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/player_signals.sh $<TARGET_FILE:quazel> ${game}
                     ${CMAKE_CURRENT_BINARY_DIR}/player_runs/signal_${signal}_${how} none ${signal} ${how})
    set_tests_properties(player_signal_${signal}_${how} PROPERTIES
      ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")
  endforeach()
endforeach()

# A UI click handler written as a function without a name fails on a real click (xdotool): the
# call stack names its file and line beside NOINFO.
qz_own_display_test(player_ui_error player_ui_error.sh $<TARGET_FILE:quazel> ${QZ_PLAYER_GAMES}/ui_error
                    ${CMAKE_CURRENT_BINARY_DIR}/player_runs/ui_error)

# The slips game: a level, a project and a 2D layer, each slip an author makes in a copy of one,
# with its one line and the game going on or ending as the author would expect. The level as it
# is plays to its end without a warning. A class its script does not declare, a parameter its
# class has no member for and a script not there are a line each, naming the file and the line
# that asked, and the game goes on (the level without its script plays until its time limit); a
# geometry or a picture not there names the file and the line that asked for it, and the missing
# resource ends the run with 3; a text where a function takes a Vector names the function, the
# parameter and the type (exit 3). Rows: name, exit code, first error line, arguments, lines
# printed; fields apart by '^'.
set(QZ_SLIPS_LEVEL "-r none -m none -time_live 30")
foreach(row
    "level^0^NONE^level.nms ${QZ_SLIPS_LEVEL}^[S] Crate: number 3^[S] Level: 30 frames"
    "class_typo^0^[!] In file 'class_typo.nms', line 17: Script 'scripts/level.nut' declares no class 'Levle': the script unit does not run.^class_typo.nms -r none -m none -time_live 2^[S] Crate: number 3"
    "parm_typo^0^NONE^parm_typo.nms ${QZ_SLIPS_LEVEL}^[*] In file 'parm_typo.nms', line 10: Class 'Crate' of script 'scripts/crate.nut' has no member 'numbr': the parameter is not set.^[S] Crate: number 1^[S] Level: 30 frames"
    "script_typo^0^[!] In file 'script_typo.nms', line 9: Failed to locate script 'scripts/crates.nut'.^script_typo.nms ${QZ_SLIPS_LEVEL}^[S] Level: 30 frames"
    "geometry_typo^3^[!] In file 'geometry_typo.nms', line 13: Failed to load geometry 'models/crat.nml'.^geometry_typo.nms ${QZ_SLIPS_LEVEL}^[!] Exiting due to missing resources."
    "texture_gone^3^[!] In file 'models/crate_gone.nml', line 7: Failed to set texture content from 'pictures/gone.tga'.^texture_gone.nms ${QZ_SLIPS_LEVEL}^[!] Exiting due to missing resources."
    "wrong_type^3^[!] Killing VM with reason 'ItemSetPosition: parameter 2 (position) is a string, not a Vector'.^wrong_type.nms ${QZ_SLIPS_LEVEL}^[S] Crate: number 3")
  string(REPLACE "^" ";" row "${row}")
  list(POP_FRONT row name code error args)
  separate_arguments(args)
  set(reject)
  if(name STREQUAL "level")
    set(reject REJECT "[*] ")
  elseif(name STREQUAL "class_typo")
    set(reject REJECT "[S] Level: 30 frames")
  elseif(name STREQUAL "script_typo")
    set(reject REJECT "[S] Crate:")
  endif()
  qz_player_case(slips_${name} CODE ${code} ERROR "${error}" GAME slips_scripts LINE ${row} ${reject} ARGS ${args})
endforeach()
# The same game from its folder and from its archive (packed by quazel-pack, run with -A): the
# same exit code and lines. Paths written in another letter case than the files have (a scene
# of the project, the include given with -I, a geometry, the texture it names, an item's and the
# level's script, a sound) are found in both, the sound heard; a path naming no file in any case
# is a missing resource in both. A part of a level loaded while it plays (SceneFromFileStoreGroup,
# GroupSetup, GroupSetupScript) copies its instance's template, whose crate's script runs, and
# refuses its instances of itself and of the running level with the set-up's line. The file
# mixer writes its capture on the disk also when the game runs from an archive.
# Rows: name, exit code, first error line, arguments, lines printed (once); fields apart by '^'.
set(QZ_SLIPS_REFUSED "[!] Instance 'selfie' refused: template 'part.nms' would instantiate itself (group_level.nms > part.nms > part.nms).")
foreach(row
    "case_paths^0^NONE^case_level.nms -r none -m file capture.wav -I Scripts/Case_Note.NUT -time_live 30^[S] Note: included^[S] Crate: number 3^[S] Level: beep of 200 ms^[S] Level: 30 frames"
    "case_project^0^NONE^game.ngp -P -r none -m none -Ds g_level Case_Level.NMS -Ds g_hud HUD.nml -Ds g_end script -time_live 30^[S] Game: Case_Level.NMS under HUD.nml^[S] Crate: number 3^[S] Level: beep of 200 ms"
    "case_geometry_typo^3^[!] In file 'geometry_typo.nms', line 13: Failed to load geometry 'models/crat.nml'.^geometry_typo.nms ${QZ_SLIPS_LEVEL}^[!] Exiting due to missing resources."
    "group_instance^0^${QZ_SLIPS_REFUSED}^group_level.nms ${QZ_SLIPS_LEVEL}^${QZ_SLIPS_REFUSED}^[!] Instance 'again' refused: template 'group_level.nms' would instantiate itself (group_level.nms > part.nms > group_level.nms).^[S] Crate: number 7^[S] Level: 7 items: eye solo rowcopy selfie again r1 r2^[S] Level: rowcopy/r2 at x 5.0^[S] Level: 30 frames")
  string(REPLACE "^" ";" row "${row}")
  list(POP_FRONT row name code error args)
  separate_arguments(args)
  set(heard)
  if(args MATCHES "capture.wav")
    set(heard WAV capture.wav LOUD 2000)
  endif()
  qz_player_case(slips_${name}_folder CODE ${code} ERROR "${error}" GAME slips_scripts ONCE ${row} ${heard} ARGS ${args})
  qz_player_case(slips_${name}_archive CODE ${code} ERROR "${error}" PACK slips_scripts ARCHIVE game.qza ONCE ${row} ${heard}
                 ARGS ${args} -A game.qza)
endforeach()
# The vault, from its folder and from its archive, the same: a level whose file is Vault.nms,
# started as vault.nms, names a geometry "./models/crate.nml" and a script "./scripts/vault.nut",
# and its part (parts/coins.nms) a geometry "parts/../models/crate.nml": each is found, and the
# resource cache holds one geometry, one texture and one sound however their files were named. An
# instance of the level in its file's own case, and one of a part (Vault_Part.nms, loaded as
# vault_part.nms) of itself, are refused at once with one line each; an instance whose template is
# not there is one line naming the scene file and its line; the game plays on to its end (exit 0).
set(QZ_VAULT_SELF "[!] Instance 'vault' refused: template 'Vault.nms' would instantiate itself (vault.nms > Vault.nms).")
foreach(source folder archive)
  set(from GAME slips_scripts)
  set(args "vault.nms ${QZ_SLIPS_LEVEL}")
  separate_arguments(args)
  if(source STREQUAL "archive")
    set(from PACK slips_scripts ARCHIVE game.qza)
    list(APPEND args -A game.qza)
  endif()
  qz_player_case(slips_vault_${source} CODE 0 ERROR "${QZ_VAULT_SELF}" ${from} REJECT "Could not access"
                 ONCE "${QZ_VAULT_SELF}"
                      "[!] In file 'vault.nms', line 13: Failed to load template 'parts/statue.nms': instance 'statue' stays empty."
                      "[!] Instance 'again' refused: template 'Vault_Part.nms' would instantiate itself (vault.nms > vault_part.nms > Vault_Part.nms)."
                      "[S] Vault: beeps of 200 and 200 ms" "[S] Vault: items eye crate coins vault statue coin gem again"
                      "  - 1 geometries (GPU)," "  - 1 textures (GPU)," "  - 1 sounds." "[S] Vault: 30 frames"
                 ARGS ${args})
endforeach()
# A game patched by loose files (-fallback_disk_fs): the level names its crate's script
# Scripts/Crate.NUT, which the archive holds as scripts/crate.nut; a loose file spelt exactly so
# beside the archive is the one read. Without the fallback the archive's is.
foreach(row "fallback^-fallback_disk_fs^[S] Crate: patched, number 3" "no_fallback^^[S] Crate: number 3")
  string(REPLACE "^" ";" row "${row}")
  list(POP_FRONT row name option line)
  qz_player_case(slips_patch_${name} CODE 0 ERROR NONE GAME slips_patch PACK slips_scripts ARCHIVE game.qza LINE "${line}"
                 ARGS case_level.nms -r none -m none -time_live 30 -A game.qza ${option})
endforeach()
# 131,071 files of one folder whose names differ only in letter case (every spelling of a
# 17-letter word but one, in an archive of 9 MB written at build time): the game reaches its
# first frame within 10 s of processor time, each spelling finds its own file, and one spelt as
# none of them the first in byte order.
if(Python3_Interpreter_FOUND)
  set(QZ_MANY_SPELLINGS ${CMAKE_CURRENT_BINARY_DIR}/games/many_spellings)
  add_custom_command(OUTPUT ${QZ_MANY_SPELLINGS}/many.qza
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${QZ_MANY_SPELLINGS}
                     COMMAND ${Python3_EXECUTABLE} ${QZ_PLAYER_GAMES}/many_spellings/make_archive.py ${QZ_MANY_SPELLINGS}/many.qza
                     DEPENDS ${QZ_PLAYER_GAMES}/many_spellings/make_archive.py ${QZ_PLAYER_GAMES}/many_spellings/level.nms
                             ${QZ_PLAYER_GAMES}/many_spellings/scripts/level.nut)
  add_custom_target(engine_many_spellings_game ALL DEPENDS ${QZ_MANY_SPELLINGS}/many.qza)
  qz_player_case(many_spellings CODE 0 ERROR NONE GAME ${QZ_MANY_SPELLINGS} WITHIN_CPU_MS 10000
                 ONCE "[S] Many: many/aBcdefghijklmnopq holds aBcdefghijklmnopq"
                      "[S] Many: many/abcdefghijklmnopq holds ABCDEFGHIJKLMNOPQ"
                      "[S] Many: many/abcdefghijklmnopqr holds nothing"
                 ARGS level.nms ${NULL_DEVICES} -A many.qza -time_live 30)
endif()
# An error in the last events of a run (a scene's and a 2D layer's OnDelete, the project's
# OnClose) fails the run with 3, as the same error does at any other time, whether the game ends
# itself or its time limit ends it; the project as it is ends with 0. A check box in a game
# without its pictures shows its label alone, with one line.
set(QZ_SLIPS_KILL "[!] Killing VM with reason 'the index 'g_saved_score' does not exist'.")
foreach(row
    "scene_delete_script_end^3^${QZ_SLIPS_KILL}^last_error.nms -r none -m none -Ds g_end script -time_live 30^[S] Level: deleted after 30 frames or more"
    "scene_delete_time_live^3^${QZ_SLIPS_KILL}^last_error.nms -r none -m none -time_live 1^[S] Level: deleted after 30 frames or more"
    "project^0^NONE^game.ngp -P -r none -m none -Ds g_end script -time_live 30^[S] Game: level.nms under hud.nml^[S] Level: 30 frames"
    "project_close_script_end^3^${QZ_SLIPS_KILL}^close_error.ngp -P -r none -m none -Ds g_end script -time_live 30^[S] Game: closing"
    "project_close_time_live^3^${QZ_SLIPS_KILL}^close_error.ngp -P -r none -m none -time_live 1^[S] Game: closing"
    "layer_delete_script_end^3^${QZ_SLIPS_KILL}^game.ngp -P -r none -m none -Ds g_hud hud_error.nml -Ds g_end script -time_live 30^[S] Hud: deleted"
    "level_layer_delete_time_live^3^${QZ_SLIPS_KILL}^game.ngp -P -r none -m none -Ds g_level last_error.nms -time_live 1^[S] Level: deleted after 30 frames or more"
    "check_box_pictures^0^NONE^game.ngp -P -r none -m none -Ds g_hud check_box.nml -Ds g_end script -time_live 30^[*] Check box picture 'ui/ui_check_false.tga' could not be loaded: check boxes show their label without it.^[S] Game: playing")
  string(REPLACE "^" ";" row "${row}")
  list(POP_FRONT row name code error args)
  separate_arguments(args)
  qz_player_case(slips_${name} CODE ${code} ERROR "${error}" GAME slips_scripts ONCE ${row} ARGS ${args})
endforeach()
# The same last-event errors when a stop signal ends the run (without a window) and when Escape
# does (in a window); and a 2D handler declared with one parameter where its event gives two,
# clicked, names the event and the line that gave it.
foreach(row
    "TERM^[S] Level: playing^last_error.nms -r none -m none -time_live 0"
    "INT^[S] Game: playing^close_error.ngp -P -r none -m none -time_live 0")
  string(REPLACE "^" ";" row "${row}")
  list(POP_FRONT row signal ready args)
  separate_arguments(args)
  add_test(NAME player_slips_${signal}
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/player_slips.sh $<TARGET_FILE:quazel> ${QZ_PLAYER_GAMES}/slips_scripts
                   ${CMAKE_CURRENT_BINARY_DIR}/player_runs/slips_${signal} ${signal} "${QZ_SLIPS_KILL}" "${ready}" ${args})
  set_tests_properties(player_slips_${signal} PROPERTIES
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")
endforeach()
qz_own_display_test(player_slips_escape player_slips.sh $<TARGET_FILE:quazel> ${QZ_PLAYER_GAMES}/slips_scripts
                    ${CMAKE_CURRENT_BINARY_DIR}/player_runs/slips_escape escape "${QZ_SLIPS_KILL}" "[S] Game: playing"
                    game.ngp -P -r gl2 -m none -time_live 0 -Ds g_hud hud_error.nml)
qz_own_display_test(player_slips_click player_slips.sh $<TARGET_FILE:quazel> ${QZ_PLAYER_GAMES}/slips_scripts
                    ${CMAKE_CURRENT_BINARY_DIR}/player_runs/slips_click click
                    "[!] Killing VM with reason 'wrong number of parameters (unit scripts/handler_typo.nut, event EventLeftMouseClick, line 8): the handler takes 1, the event gives 2'."
                    "[S] Hud: button ready" game.ngp -P -r gl2 -m none -time_live 0 -Ds g_hud handler_typo.nml)
