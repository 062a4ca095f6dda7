#pragma once

// Dialog templates of the library (library_dialogs.rc) and their controls.
#define IDD_ORDER_NUMBER 201
#define IDC_ORDER_NUMBER_EDIT 202

#define IDD_GALLERY 300
#define IDC_GALLERY_ORDER_FILTER 301
#define IDC_GALLERY_DATE_FILTER 302
#define IDC_GALLERY_LIST 303
#define IDC_GALLERY_START 304
#define IDC_GALLERY_END 305
#define IDC_GALLERY_OPEN 306
#define IDC_GALLERY_ORDER 307
#define IDC_GALLERY_COPY 308
#define IDC_GALLERY_EXPORT 309
#define IDC_GALLERY_STATUS 310
