// platform/menu/api/menudll_entries.h — every entry of the menu engine library in
// slot order, written once: X(slot, name, argument bytes, bound, result,
// (parameters), (arguments)). The game builds its table, binder and call
// stubs from it; our menu engine library builds its exports from it, so the
// two always agree on names and signatures. The library exports each bound
// entry as "_" name "@" argument bytes.
#pragma once
#include "menurecords.h"
#include "menusettings.h"

#include <cstdint>

// Holds one macro list that a caller expands by passing its own X, so a single row can yield a
// table slot, a typed signature or a forwarding call, depending on what X does with the fields.
// The parenthesised parameter list and the parenthesised argument list are separate fields, so a
// stub can declare itself with one and forward with the other. Both lists must name the same
// arguments in the same order. The byte field counts four per argument whatever its declared type,
// so seven arguments, three of them uint8_t and one uint16_t, still give 28 in slot 94.
constexpr int k_lMenuDllSlots = 170;
// Rows whose fourth field is 1. Slots run from 0 to 169, which makes 170; the rows with 0 there
// are 37, 110, 111 and the run 127 to 165, 42 in all, and 170 - 42 = 128. Unbound rows keep their
// numbers, so bound slots are not contiguous: 166 to 169 are bound but lie above 128, and this
// count must not serve as an upper limit for a slot index. Adding a row or changing its bound
// field means updating these constants by hand, since nothing here derives them from the list.
constexpr int k_lMenuDllBoundSlots = 128;

// Entries the game never calls keep a plain form of pointer-sized arguments.
#define DM_MENU_DLL_ENTRIES(X) \
    X(0, Menu_fn_bInitMenu, 20, 1, intptr_t, (intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5), (a1, a2, a3, a4, a5)) \
    X(1, Zelt_fn_bInitEngine, 4, 1, int32_t, (tdstMenuEngineInit* p_stInit), (p_stInit)) \
    X(2, Zelt_fn_bOpenProject, 4, 1, int32_t, (void* p_vProject), (p_vProject)) \
    X(3, Zelt_fn_bMainLoop, 0, 1, int32_t, (), ()) \
    X(4, Zelt_fn_vCloseProject, 0, 1, void, (), ()) \
    X(5, Zelt_fn_bRunProject, 4, 1, intptr_t, (intptr_t a1), (a1)) \
    X(6, Zelt_fn_vCloseEngine, 0, 1, void, (), ()) \
    X(7, Menu_bFillGraphInstance, 52, 1, intptr_t, (intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5, intptr_t a6, intptr_t a7, intptr_t a8, intptr_t a9, intptr_t a10, intptr_t a11, intptr_t a12, intptr_t a13), (a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13)) \
    X(8, Menu_fn_vChangeCurrentInstance, 8, 1, void, (void* p_vObject, int32_t lInstance), (p_vObject, lInstance)) \
    X(9, Menu_fn_vActivateArea, 8, 1, intptr_t, (intptr_t a1, intptr_t a2), (a1, a2)) \
    X(10, Menu_fn_pFindArea, 4, 1, intptr_t, (intptr_t a1), (a1)) \
    X(11, Menu_fn_pFindObjectInArea, 8, 1, void*, (int32_t lArea, int32_t lObject), (lArea, lObject)) \
    X(12, Menu_vDeleteInstanceFromListBox, 8, 1, intptr_t, (intptr_t a1, intptr_t a2), (a1, a2)) \
    X(13, Menu_vAddInstanceToListBox, 12, 1, intptr_t, (intptr_t a1, intptr_t a2, intptr_t a3), (a1, a2, a3)) \
    X(14, Menu_fn_vCreateListBoxInstance, 20, 1, intptr_t, (intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5), (a1, a2, a3, a4, a5)) \
    X(15, Menu_fn_vGoTo, 12, 1, void, (int32_t lPage, int32_t lArea, int32_t lObject), (lPage, lArea, lObject)) \
    X(16, Menu_fn_pChangeObjectTextString, 8, 1, intptr_t, (intptr_t a1, intptr_t a2), (a1, a2)) \
    X(17, Menu_fn_vGenericScrollText, 12, 1, intptr_t, (intptr_t a1, intptr_t a2, intptr_t a3), (a1, a2, a3)) \
    X(18, Menu_fn_vSyncScrollText, 8, 1, intptr_t, (intptr_t a1, intptr_t a2), (a1, a2)) \
    X(19, Menu_fn_vSetSliderValue, 8, 1, intptr_t, (intptr_t a1, intptr_t a2), (a1, a2)) \
    X(20, Menu_fn_vProcessAction, 8, 1, intptr_t, (intptr_t a1, intptr_t a2), (a1, a2)) \
    X(21, Menu_EditBoxValidate, 8, 1, intptr_t, (intptr_t a1, intptr_t a2), (a1, a2)) \
    X(22, Menu_FlushStack, 0, 1, void, (), ()) \
    X(23, Menu_PreparePage, 0, 1, void, (), ()) \
    X(24, Menu_fn_bGenericScrollTextIsVertical, 4, 1, int32_t, (tdstAutoScrollText* p_stText), (p_stText)) \
    X(25, Menu_fn_vScrollText, 8, 1, void, (tdstAutoScrollText* p_stText, int32_t lStep), (p_stText, lStep)) \
    X(26, Menu_fn_lGenericScrollTextScrollStep, 4, 1, int32_t, (tdstAutoScrollText* p_stText), (p_stText)) \
    X(27, Menu_fn_vProcessMouseMoveMessage, 8, 1, void, (int32_t lX, int32_t lY), (lX, lY)) \
    X(28, Menu_fn_vProcessButtonDownMessage, 12, 1, void, (int32_t lX, int32_t lY, int32_t lButton), (lX, lY, lButton)) \
    X(29, Menu_fn_vProcessButtonUpMessage, 12, 1, void, (int32_t lX, int32_t lY, int32_t lButton), (lX, lY, lButton)) \
    X(30, Menu_fn_vProcessKeyDownMessage, 8, 1, intptr_t, (intptr_t a1, intptr_t a2), (a1, a2)) \
    X(31, Menu_fn_vProcessKeyUpMessage, 8, 1, intptr_t, (intptr_t a1, intptr_t a2), (a1, a2)) \
    X(32, Menu_fn_vProcessSysKeyUpMessage, 8, 1, intptr_t, (intptr_t a1, intptr_t a2), (a1, a2)) \
    X(33, Menu_fn_vProcessSizeMessage, 12, 1, intptr_t, (intptr_t a1, intptr_t a2, intptr_t a3), (a1, a2, a3)) \
    X(34, Menu_fn_vProcessPaintMessage, 4, 1, intptr_t, (intptr_t a1), (a1)) \
    X(35, Menu_fn_vProcessKillFocusMessage, 0, 1, void, (), ()) \
    X(36, Menu_ProcessTimerForAnimation, 0, 1, void, (), ()) \
    X(37, Zelt_fn_vSetZeltEngine, 4, 0, intptr_t, (intptr_t a1), (a1)) \
    X(38, Zelt_fn_vGetZeltEngine, 0, 1, intptr_t, (), ()) \
    X(39, InitGameMenu, 20, 1, int32_t, (char* szText, const char* szDataRoot, const char* szMenuFile, const char* szLanguage, int32_t lStartPage), (szText, szDataRoot, szMenuFile, szLanguage, lStartPage)) \
    X(40, Menu_fn_vGetMenuSettings, 4, 1, void, (tdstMenuSettings** pp_stSettings), (pp_stSettings)) \
    X(41, Menu_fn_vSetDictionnaryAccess, 8, 1, void, (tdfn_szMenuDictionaryText pfnText, void* p_vDictionary), (pfnText, p_vDictionary)) \
    X(42, Menu_fn_vProcessInputMessages, 4, 1, void, (const int32_t* a_lMessage), (a_lMessage)) \
    X(43, Menu_fn_vProcessKeyboardMessages, 4, 1, intptr_t, (intptr_t a1), (a1)) \
    X(44, Menu_fn_vProcessJoystickMessages, 4, 1, intptr_t, (intptr_t a1), (a1)) \
    X(45, InitControls, 0, 1, void, (), ()) \
    X(46, Menu_fn_bAddGameToMenuRequest, 4, 1, int32_t, (const tdstMenuRequest* p_stRequest), (p_stRequest)) \
    X(47, Menu_fn_bAddMenuToGameRequest, 4, 1, int32_t, (const tdstMenuRequest* p_stRequest), (p_stRequest)) \
    X(48, Menu_fn_vProcessGameToMenuRequests, 0, 1, void, (), ()) \
    X(49, Menu_fn_pstGetMenuToGameRequestsQueue, 0, 1, tdstMenuRequestQueue*, (), ()) \
    X(50, Menu_fn_vExit, 0, 1, void, (), ()) \
    X(51, Menu_fn_bAllocRunTimeIncludedBitmaps, 4, 1, int32_t, (int32_t lCount), (lCount)) \
    X(52, Menu_fn_vDeleteRunTimeIncludedBitmaps, 0, 1, void, (), ()) \
    X(53, Menu_fn_lIncludeRunTimeBitmap, 4, 1, int32_t, (const char* szPath), (szPath)) \
    X(54, Zelt_fn_vSetZeltEngineStatus, 4, 1, void, (int32_t lStatus), (lStatus)) \
    X(55, Zelt_fn_eGetZeltEngineStatus, 0, 1, int32_t, (), ()) \
    X(56, Zelt_fn_bGetZeltMouseActive, 0, 1, int32_t, (), ()) \
    X(57, Zelt_fn_vSetZeltMouseActive, 4, 1, void, (int32_t bActive), (bActive)) \
    X(58, Zelt_fn_vSetZeltEnginePageStack, 4, 1, void, (const void* p_vStack), (p_vStack)) \
    X(59, Zelt_fn_lpGetZeltEnginePageStack, 0, 1, void*, (), ()) \
    X(60, Zelt_fn_vSetZeltEnginePageStackPointer, 4, 1, void, (int32_t lPosition), (lPosition)) \
    X(61, Zelt_fn_lGetZeltEnginePageStackPointer, 0, 1, int32_t, (), ()) \
    X(62, Zelt_fn_szGetZeltEngineGlobalStrings, 4, 1, const char*, (int32_t lIndex), (lIndex)) \
    X(63, Zelt_fn_bGetZeltEngineMouseNotMoved, 0, 1, int32_t, (), ()) \
    X(64, Zelt_fn_vSetZeltEngineMouseNotMoved, 4, 1, void, (int32_t bNotMoved), (bNotMoved)) \
    X(65, Zelt_fn_bGetZeltEngineAutoScroll, 0, 1, int32_t, (), ()) \
    X(66, Zelt_fn_vSetZeltEngineAutoScroll, 4, 1, void, (int32_t bAutoScroll), (bAutoScroll)) \
    X(67, Zelt_fn_bGetZeltEngineMouseInClientArea, 0, 1, int32_t, (), ()) \
    X(68, Zelt_fn_vSetZeltEngineMouseInClientArea, 4, 1, void, (int32_t bInClientArea), (bInClientArea)) \
    X(69, Zelt_fn_bGetZeltEngineProcessRepeatValidation, 0, 1, int32_t, (), ()) \
    X(70, Zelt_fn_vSetZeltEngineProcessRepeatValidation, 4, 1, void, (int32_t bRepeat), (bRepeat)) \
    X(71, Zelt_fn_lGetZeltEngineActiveCoordinatesX, 0, 1, int32_t, (), ()) \
    X(72, Zelt_fn_lGetZeltEngineActiveCoordinatesY, 0, 1, int32_t, (), ()) \
    X(73, Zelt_fn_usGetZeltEngineRenderBuffer, 4, 1, uint16_t, (int32_t lPixel), (lPixel)) \
    X(74, Zelt_fn_lGetZeltEngineRenderBufferAdr, 0, 1, intptr_t, (), ()) \
    X(75, Zelt_fn_vInitLib, 0, 1, void, (), ()) \
    X(76, Menu_fn_lGetPageID, 0, 1, int32_t, (), ()) \
    X(77, Menu_fn_pstGetPage, 0, 1, tdstMenuPage*, (), ()) \
    X(78, Menu_fn_lGetAutoScrollTextNb, 0, 1, int32_t, (), ()) \
    X(79, Menu_fn_pstGetAutoScrollTextObj, 4, 1, tdstAutoScrollText*, (int32_t lIndex), (lIndex)) \
    X(80, Menu_fn_pstGetActionButtonValidated, 0, 1, void*, (), ()) \
    X(81, Menu_fn_pstGetEditBox, 0, 1, tdstMenuEditBox*, (), ()) \
    X(82, Menu_fn_pstGetCursorSO, 0, 1, void*, (), ()) \
    X(83, Menu_fn_vProcessKeyInEditBox, 8, 1, void, (int32_t lCode, int32_t bCharacter), (lCode, bCharacter)) \
    X(84, Erm_fn_vSetParentWindow, 4, 1, void, (void* hWindow), (hWindow)) \
    X(85, Erm_fn_uwCheckError, 8, 1, intptr_t, (intptr_t a1, intptr_t a2), (a1, a2)) \
    X(86, Erm_fn_ClearLastError, 4, 1, void, (uint8_t ucChannel), (ucChannel)) \
    X(87, Erm_fn_p_stFindstMyLastErrorInfo, 4, 1, intptr_t, (intptr_t a1), (a1)) \
    X(88, Erm_fn_v_PrintErrMsg, 8, 1, intptr_t, (intptr_t a1, intptr_t a2), (a1, a2)) \
    X(89, Erm_fn_v_PrintErrMsgWithPersonalMsg, 12, 1, intptr_t, (intptr_t a1, intptr_t a2, intptr_t a3), (a1, a2, a3)) \
    X(90, Erm_fn_v_ClearLogFile, 0, 1, void, (), ()) \
    X(91, Erm_fn_v_Printsz, 4, 1, intptr_t, (intptr_t a1), (a1)) \
    X(92, Erm_fn_vInitErrMsgForModule, 4, 1, void, (const char* szModule), (szModule)) \
    X(93, Erm_fn_vClearLastErrorForModule, 4, 1, void, (uint8_t ucChannel), (ucChannel)) \
    X(94, Erm_fn_vUpdateLastErrorForModule, 28, 1, void, (const char* szModule, uint8_t ucChannel, uint16_t uwCode, int32_t lDebugInfo, uint8_t ucOpenInfo, uint8_t ucPrevious, void* p_vInfo), (szModule, ucChannel, uwCode, lDebugInfo, ucOpenInfo, ucPrevious, p_vInfo)) \
    X(95, Erm_fn_uwCheckErrorForModule, 8, 1, uint16_t, (const char* szModule, uint8_t ucChannel), (szModule, ucChannel)) \
    X(96, Erm_fn_ucInitErrMsg, 0, 1, uint8_t, (), ()) \
    X(97, Erm_fn_bIsModuleInitialized, 4, 1, int32_t, (const char* szModule), (szModule)) \
    X(98, Mmg_fn_vFirstInitMmgModule, 4, 1, void, (uint8_t ucNbModules), (ucNbModules)) \
    X(99, Mmg_fn_ucGiveChannelId, 8, 1, uint8_t, (uint32_t ulThreadId, uint8_t ucFlag), (ulThreadId, ucFlag)) \
    X(100, Mmg_fn_cCheckAlignmentValidity, 0, 1, int8_t, (), ()) \
    X(101, Mmg_fn_vTestMalloc, 0, 1, void, (), ()) \
    X(102, Mmg_fn_vTestMallocIntegrityAt, 4, 1, intptr_t, (intptr_t a1), (a1)) \
    X(103, Mmg_fn_vPrintUsedStaticMemory, 12, 1, intptr_t, (intptr_t a1, intptr_t a2, intptr_t a3), (a1, a2, a3)) \
    X(104, Mmg_fn_vInitBlock, 8, 1, intptr_t, (intptr_t a1, intptr_t a2), (a1, a2)) \
    X(105, Mmg_fn_vFreeBlock, 4, 1, intptr_t, (intptr_t a1), (a1)) \
    X(106, Mmg_fn_vDeleteBlock, 4, 1, intptr_t, (intptr_t a1), (a1)) \
    X(107, Mmg_fn_vBlockGarbageCollector4Ch, 12, 1, intptr_t, (intptr_t a1, intptr_t a2, intptr_t a3), (a1, a2, a3)) \
    X(108, Mmg_fn_vWhereIs, 12, 1, intptr_t, (intptr_t a1, intptr_t a2, intptr_t a3), (a1, a2, a3)) \
    X(109, Mmg_fn_p_vGiveTheBeginingAddress, 4, 1, intptr_t, (intptr_t a1), (a1)) \
    X(110, Mmg_fn_vLockAlloaction, 0, 0, intptr_t, (), ()) \
    X(111, Mmg_fn_vUnLockAlloaction, 0, 0, intptr_t, (), ()) \
    X(112, Mmg_fn_vStopMmgModule, 0, 1, void, (), ()) \
    X(113, fn_p_vGenAlloc, 8, 1, void*, (uint32_t ulSize, uint8_t ucChannel), (ulSize, ucChannel)) \
    X(114, fn_p_vGenRealloc, 12, 1, void*, (void* p_vBlock, uint32_t ulSize, uint8_t ucChannel), (p_vBlock, ulSize, ucChannel)) \
    X(115, fn_vGenFree, 8, 1, void, (void* p_vBlock, uint8_t ucChannel), (p_vBlock, ucChannel)) \
    X(116, Mmg_fn_vInitMmgForModule, 4, 1, void, (const char* szModule), (szModule)) \
    X(117, Mmg_fn_vSetModeAlloc4ChForModule, 12, 1, void, (const char* szModule, uint8_t ucChannel, uint8_t ucMode), (szModule, ucChannel, ucMode)) \
    X(118, Mmg_fn_vInitBlockForModule, 12, 1, void, (const char* szModule, uint8_t ucBlock, uint32_t ulSize), (szModule, ucBlock, ulSize)) \
    X(119, Mmg_fn_vFreeBlockForModule, 8, 1, void, (const char* szModule, uint8_t ucBlock), (szModule, ucBlock)) \
    X(120, Mmg_fn_vDeleteBlockForModule, 8, 1, void, (const char* szModule, uint8_t ucBlock), (szModule, ucBlock)) \
    X(121, Mmg_fn_vSetModeForModule, 12, 1, void, (const char* szModule, uint8_t ucMode, uint8_t ucChannel), (szModule, ucMode, ucChannel)) \
    X(122, Mmg_fn_ucGetModeForModule, 8, 1, uint8_t, (const char* szModule, uint8_t ucChannel), (szModule, ucChannel)) \
    X(123, Mmg_fn_vPrintUsedStaticMemoryInModule, 4, 1, intptr_t, (intptr_t a1), (a1)) \
    X(124, Mmg_fn_bBlockIsInUseForModule, 8, 1, int32_t, (const char* szModule, uint8_t ucBlock), (szModule, ucBlock)) \
    X(125, Mmg_fn_pstGetBlockInfoForModule, 4, 1, intptr_t, (intptr_t a1), (a1)) \
    X(126, TMR_fn_wInitLibrary, 0, 1, int16_t, (), ()) \
    X(127, MRC_fn_vPrintBigFileInfos, 4, 0, intptr_t, (intptr_t a1), (a1)) \
    X(128, MRC_fn_vPrintFileDescriptionInfos, 4, 0, intptr_t, (intptr_t a1), (a1)) \
    X(129, MRC_fn_vOpenBigFileDebugFiles, 8, 0, intptr_t, (intptr_t a1, intptr_t a2), (a1, a2)) \
    X(130, MRC_fn_vCloseBigFileDebugFiles, 4, 0, intptr_t, (intptr_t a1), (a1)) \
    X(131, MRC_fn_lChangeDirectory, 4, 0, intptr_t, (intptr_t a1), (a1)) \
    X(132, MRC_fn_lInitDataPath, 8, 0, intptr_t, (intptr_t a1, intptr_t a2), (a1, a2)) \
    X(133, MRC_fn_lInitPatchPath, 4, 0, intptr_t, (intptr_t a1), (a1)) \
    X(134, MRC_fn_vChangeDataPathMode, 4, 0, intptr_t, (intptr_t a1), (a1)) \
    X(135, MRC_fn_vFreePath, 0, 0, intptr_t, (), ()) \
    X(136, MRC_fn_lGotoDataDir, 0, 0, intptr_t, (), ()) \
    X(137, MRC_fn_lGotoPatchDir, 0, 0, intptr_t, (), ()) \
    X(138, MRC_fn_p_szGetFullFileName, 8, 0, intptr_t, (intptr_t a1, intptr_t a2), (a1, a2)) \
    X(139, MRC_fn_p_stOpenBigFile, 8, 0, intptr_t, (intptr_t a1, intptr_t a2), (a1, a2)) \
    X(140, MRC_fn_vCloseBigFile, 4, 0, intptr_t, (intptr_t a1), (a1)) \
    X(141, MRC_fn_p_stOpenFile, 8, 0, intptr_t, (intptr_t a1, intptr_t a2), (a1, a2)) \
    X(142, MRC_fn_vCloseFile, 4, 0, intptr_t, (intptr_t a1), (a1)) \
    X(143, MRC_fn_lFileLength, 4, 0, intptr_t, (intptr_t a1), (a1)) \
    X(144, MRC_fn_lSeek, 12, 0, intptr_t, (intptr_t a1, intptr_t a2, intptr_t a3), (a1, a2, a3)) \
    X(145, MRC_fn_lTell, 4, 0, intptr_t, (intptr_t a1), (a1)) \
    X(146, MRC_fn_nEof, 4, 0, intptr_t, (intptr_t a1), (a1)) \
    X(147, MRC_fn_nFileExists, 8, 0, intptr_t, (intptr_t a1, intptr_t a2), (a1, a2)) \
    X(148, MRC_fn_lSyncReadFile, 16, 0, intptr_t, (intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4), (a1, a2, a3, a4)) \
    X(149, MRC_fn_lAsyncReadFile, 12, 0, intptr_t, (intptr_t a1, intptr_t a2, intptr_t a3), (a1, a2, a3)) \
    X(150, MRC_fn_lAsyncNumberOfBytesRead, 4, 0, intptr_t, (intptr_t a1), (a1)) \
    X(151, MRC_fn_vWaitEndOfAsyncRead, 4, 0, intptr_t, (intptr_t a1), (a1)) \
    X(152, MRC_fn_p_stOpenBigFileList, 8, 0, intptr_t, (intptr_t a1, intptr_t a2), (a1, a2)) \
    X(153, MRC_fn_vCloseBigFileList, 4, 0, intptr_t, (intptr_t a1), (a1)) \
    X(154, MRC_fn_p_stOpenFileInList, 8, 0, intptr_t, (intptr_t a1, intptr_t a2), (a1, a2)) \
    X(155, MRC_fn_p_stOpenBigFileListEx, 8, 0, intptr_t, (intptr_t a1, intptr_t a2), (a1, a2)) \
    X(156, MRC_fn_vCloseBigFileListEx, 4, 0, intptr_t, (intptr_t a1), (a1)) \
    X(157, MRC_fn_p_stOpenFileInListEx, 12, 0, intptr_t, (intptr_t a1, intptr_t a2, intptr_t a3), (a1, a2, a3)) \
    X(158, MRC_fn_vCloseFileEx, 4, 0, intptr_t, (intptr_t a1), (a1)) \
    X(159, MRC_fn_lSyncReadFileEx, 16, 0, intptr_t, (intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4), (a1, a2, a3, a4)) \
    X(160, MRC_fn_lFileLengthEx, 4, 0, intptr_t, (intptr_t a1), (a1)) \
    X(161, MRC_fn_lSeekEx, 12, 0, intptr_t, (intptr_t a1, intptr_t a2, intptr_t a3), (a1, a2, a3)) \
    X(162, MRC_fn_lTellEx, 4, 0, intptr_t, (intptr_t a1), (a1)) \
    X(163, MRC_fn_nEofEx, 4, 0, intptr_t, (intptr_t a1), (a1)) \
    X(164, MRC_fn_nFileExistsEx, 8, 0, intptr_t, (intptr_t a1, intptr_t a2), (a1, a2)) \
    X(165, fn_vTimerGetCounter, 8, 0, intptr_t, (intptr_t a1, intptr_t a2), (a1, a2)) \
    X(166, TDE_vChangeSuperObjetCoordinates, 12, 1, void, (void* p_vObject, int32_t lX, int32_t lY), (p_vObject, lX, lY)) \
    X(167, TDE_fn_vInitLib, 0, 1, void, (), ()) \
    X(168, TDE_fn_vSetRBGFormat, 4, 1, void, (uint8_t ucFormat), (ucFormat)) \
    X(169, TDE_fn_ucGetRBGFormat, 0, 1, uint8_t, (), ())
