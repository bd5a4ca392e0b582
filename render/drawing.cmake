# Generated effects, text layers and zone borders: one file per effect or style, found through their tables.
target_sources(lumivane_render PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/effects/effectkit.h
    ${CMAKE_CURRENT_LIST_DIR}/effects/effectkit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/effects/tunnels.cpp
    ${CMAKE_CURRENT_LIST_DIR}/effects/warp.cpp
    ${CMAKE_CURRENT_LIST_DIR}/effects/laser.cpp
    ${CMAKE_CURRENT_LIST_DIR}/effects/spot.cpp
    ${CMAKE_CURRENT_LIST_DIR}/effects/waves.cpp
    ${CMAKE_CURRENT_LIST_DIR}/effects/rings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/effects/bars.cpp
    ${CMAKE_CURRENT_LIST_DIR}/effects/disco.cpp
    ${CMAKE_CURRENT_LIST_DIR}/effects/gradient.cpp
    ${CMAKE_CURRENT_LIST_DIR}/effects/plasma.cpp
    ${CMAKE_CURRENT_LIST_DIR}/effects/fire.cpp
    ${CMAKE_CURRENT_LIST_DIR}/effects/fireworks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/effects/confetti.cpp
    ${CMAKE_CURRENT_LIST_DIR}/effects/snow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/effects/hearts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/effects/bokeh.cpp
    ${CMAKE_CURRENT_LIST_DIR}/effects/rain.cpp
)
target_sources(lumivane_render PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/borderstyles/borderkit.h
    ${CMAKE_CURRENT_LIST_DIR}/borderstyles/borderkit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/borderstyles/strokes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/borderstyles/running.cpp
    ${CMAKE_CURRENT_LIST_DIR}/borderstyles/bulbs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/borderstyles/electric.cpp
)
target_sources(lumivane_render PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/text/textshape.h
    ${CMAKE_CURRENT_LIST_DIR}/text/textshape.cpp
)
target_sources(lumivane_render PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/coverage.h
    ${CMAKE_CURRENT_LIST_DIR}/coverage.cpp
)
target_sources(lumivane_render PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/text/textcache.h
    ${CMAKE_CURRENT_LIST_DIR}/text/textcache.cpp
)
