# What each deliverable exports, and nothing else, as our hosts require it: a CTest test per
# deliverable reads the library's own export table with objdump (label "exports").

# The entry points of each format.
set(ZARN_EXPORTS_lv2 lv2_descriptor lv2ui_descriptor GenerateManifestFromClient)
set(ZARN_EXPORTS_vst2 VSTPluginMain)
set(ZARN_EXPORTS_vst3 GetPluginFactory InitDll ExitDll bundleEntry bundleExit)
set(ZARN_EXPORTS_aax ACFStartup ACFShutdown ACFRegisterPlugin ACFRegisterComponent ACFGetClassFactory
    ACFCanUnloadNow ACFGetSDKVersion NorixEnumerateTFX)

# The exports a format's hosts look for on this platform besides those.
function(zarn_platform_exports format out)
  set(extra "")
  if(format STREQUAL "vst3" AND NOT WIN32)
    set(extra ModuleEntry ModuleExit) # Linux VST 3 hosts call these in place of InitDll/ExitDll
  elseif(format STREQUAL "vst2" AND WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(extra main) # old 32-bit hosts look only for this name
  endif()
  set(${out} ${ZARN_EXPORTS_${format}} ${extra} PARENT_SCOPE)
endfunction()

# Usage: zarn_export_test(target format)
function(zarn_export_test target format)
  zarn_platform_exports(${format} expected)
  add_test(NAME exports_${format}
           COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DLIBRARY=$<TARGET_FILE:${target}>
                   "-DEXPECTED=${expected}" -P ${ZARN_ROOT}/cmake/CheckExports.cmake)
  set_tests_properties(exports_${format} PROPERTIES LABELS "exports" TIMEOUT 60)
endfunction()
