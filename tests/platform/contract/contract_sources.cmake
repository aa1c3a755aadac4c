# The seam's contract cases, built once for each backend (tests/platform on Linux,
# tests/platform/win32 for Windows) with that backend's make_contract_pc().
set(QUORVEL_CONTRACT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/contract_support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/counters_contract_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/displays_contract_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/env_contract_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files_contract_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphics_contract_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/net_contract_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/processes_contract_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/registry_contract_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system_contract_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tools_contract_test.cpp)
