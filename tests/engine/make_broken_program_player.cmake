# Copies the player (-DPLAYER=<exe>) with the files installed beside it into -DOUT=<folder>, its
# shader library's sharpen program (core::sharpen) changed so that it does not compile.
get_filename_component(from "${PLAYER}" DIRECTORY)
file(GLOB beside "${from}/*.nml" "${from}/*.tga" "${from}/*.ttf" "${from}/*.nut" "${from}/*.cfg")
file(REMOVE_RECURSE "${OUT}")
file(COPY "${PLAYER}" ${beside} DESTINATION "${OUT}")
file(READ "${OUT}/default_shaders.nml" library)
set(sharpen "gl_FragColor = vec4(here.rgb + strength * (here.rgb - around.rgb), here.a);")
string(FIND "${library}" "${sharpen}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the sharpen program's last statement is not in ${from}/default_shaders.nml")
endif()
string(REPLACE "${sharpen}" "gl_FragColor = sharpened;" library "${library}")
file(WRITE "${OUT}/default_shaders.nml" "${library}")
