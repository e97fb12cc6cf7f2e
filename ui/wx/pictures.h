// The pictures of the main window and the About box, drawn as XPM in res/.
#pragma once

#include <wx/bitmap.h>
#include <wx/iconbndl.h>
#include <wx/imaglist.h>

#include "ui/button_states.h"

namespace veltor {

inline constexpr int kListPictureCount = 13;
inline constexpr int kListPictureWidth = 14;
inline constexpr int kListPictureHeight = 13;

// List picture `index` (0 unknown type, 1-10 file types, 11 subdirectory,
// 12 parent row).
wxBitmap ListPicture(int index);
// The 13 list pictures in index order, 14 x 13 with masks.
wxImageList* MakeListImageList();

wxBitmap GreenLampPicture();
// The write-protect lamp for a state other than kHidden: red, or red crossed.
wxBitmap ProtectLampPicture(Lamp lamp);

// The program icon, 32 x 32 and 16 x 16.
wxIconBundle ProgramIcons();
wxBitmap ProgramIconBitmap();

}  // namespace veltor
