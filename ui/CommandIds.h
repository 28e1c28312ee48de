#pragma once

#include <cstdint>

#include "document/DezUzerDoc.h"

// Command identifiers of the menus, accelerators and toolbar. The drive commands
// ID_DRIVE_A (1129) to ID_DRIVE_Z (1154) come with the document.
constexpr uint32_t ID_RECOVER_SELECTED = 32782;
constexpr uint32_t ID_UNDELETE = 32811;
constexpr uint32_t ID_HELP_CONTENTS = 32815;
constexpr uint32_t ID_SELECT_ALL = 32816;
constexpr uint32_t ID_FIND_LONG_NAMES = 32819;
// Ours, beyond the old program's commands: the search for lost directory clusters.
constexpr uint32_t ID_SEARCH_LOST_CLUSTERS = 32900;
constexpr uint32_t ID_FILE_NEW = 57600;
constexpr uint32_t ID_FILE_OPEN = 57601;
constexpr uint32_t ID_FILE_SAVE = 57603;
constexpr uint32_t ID_EDIT_COPY = 57634;
constexpr uint32_t ID_EDIT_CUT = 57635;
constexpr uint32_t ID_EDIT_PASTE = 57637;
constexpr uint32_t ID_EDIT_UNDO = 57643;
constexpr uint32_t ID_APP_ABOUT = 57664;
constexpr uint32_t ID_APP_EXIT = 57665;
constexpr uint32_t ID_NEXT_PANE = 57680;
constexpr uint32_t ID_PREV_PANE = 57681;

// String resources.
constexpr uint32_t IDR_MAINFRAME = 128;  // the document template: menu, accelerators, icon, title
constexpr uint32_t IDS_APP_TITLE = 57344;
constexpr uint32_t IDS_IDLE_MESSAGE = 57345;
constexpr uint32_t IDS_INDICATOR_CAPS = 59137;
constexpr uint32_t IDS_INDICATOR_NUM = 59138;
constexpr uint32_t IDS_INDICATOR_SCRL = 59139;
constexpr uint32_t IDS_LIST_COLUMNS = 61206;

// Dialog templates, bitmaps and icons.
constexpr uint32_t IDD_ABOUTBOX = 100;
constexpr uint32_t IDD_SPLASH = 142;
constexpr uint32_t IDD_SCAN_PROGRESS = 156;
constexpr uint32_t IDB_TOOLBAR = 128;
constexpr uint32_t IDB_ENTRY_IMAGES = 146;
constexpr uint32_t IDB_SPLASH = 184;
constexpr uint32_t IDI_PROGRAM = 128;
constexpr uint32_t IDI_DRIVE = 1200;
constexpr uint32_t IDI_FOLDER = 1201;

// Controls of the scan progress dialog.
constexpr int IDC_PROGRESS_SECOND_LINE = 1000;
constexpr int IDC_PROGRESS_STATUS = 1001;
constexpr int IDC_PROGRESS_BAR = 1010;
constexpr int IDC_PROGRESS_ICON = 1021;
constexpr int IDOK_BUTTON = 1;
