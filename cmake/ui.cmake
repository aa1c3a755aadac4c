# The interface's build and its asset table.
#
# The native build runs the interface's build (type check + Vite) whenever one of its inputs
# changes, into <build>/ui/dist, with the deployment configuration the native side uses too;
# then quorvel-embed-ui checks those files against the asset table and compresses them into
# the source of `quorvel_ui_assets`. The interface's own tests (scripts/test-ui) build into
# ui/dist as before.
set(QUORVEL_UI_DIR ${PROJECT_SOURCE_DIR}/ui)
set(QUORVEL_UI_DIST ${CMAKE_BINARY_DIR}/ui/dist)

function(quorvel_ui_assets_library target)
  file(GLOB_RECURSE ui_inputs CONFIGURE_DEPENDS ${QUORVEL_UI_DIR}/src/* ${QUORVEL_UI_DIR}/public/*)
  list(APPEND ui_inputs
    ${QUORVEL_UI_DIR}/index.html ${QUORVEL_UI_DIR}/package.json ${QUORVEL_UI_DIR}/package-lock.json
    ${QUORVEL_UI_DIR}/vite.config.ts ${QUORVEL_UI_DIR}/scripts/deploy.mjs ${QUORVEL_UI_DIR}/tsconfig.json
    ${QUORVEL_DEPLOY_CONFIG})
  set(stamp ${CMAKE_BINARY_DIR}/ui/dist.stamp)
  set(source ${CMAKE_BINARY_DIR}/ui/embedded_ui_assets.cpp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E env QUORVEL_DEPLOY_CONFIG=${QUORVEL_DEPLOY_CONFIG}
            npm run --silent build -- --outDir ${QUORVEL_UI_DIST} --emptyOutDir --logLevel warn
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    WORKING_DIRECTORY ${QUORVEL_UI_DIR}
    DEPENDS ${ui_inputs}
    COMMENT "Building the interface into ${QUORVEL_UI_DIST} (needs scripts/setup for ui/node_modules)"
    VERBATIM)
  add_custom_command(
    OUTPUT ${source}
    COMMAND quorvel-embed-ui ${QUORVEL_UI_DIST} ${source}
    DEPENDS ${stamp} quorvel-embed-ui
    COMMENT "Checking and compressing the interface's files into the asset table"
    VERBATIM)
  add_library(${target} STATIC ${source})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC quorvel_shell)
endfunction()
