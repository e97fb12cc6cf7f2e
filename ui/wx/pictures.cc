/*
 * Turns the XPM data compiled into the program into wx bitmaps, icons and the image list of the
 * file list. One table gives the order of the list pictures, and both the single-picture lookup
 * and the image list go through it, so their numbers agree. Nothing is cached: each call builds
 * new objects.
 */
#include "ui/wx/pictures.h"

#include <wx/icon.h>
#include <wx/image.h>

#include "res/lamp_green.xpm"
#include "res/lamp_red.xpm"
#include "res/lamp_red_crossed.xpm"
#include "res/list_fnt.xpm"
#include "res/list_mus.xpm"
#include "res/list_obj.xpm"
#include "res/list_parent.xpm"
#include "res/list_pic.xpm"
#include "res/list_prg.xpm"
#include "res/list_run.xpm"
#include "res/list_spc.xpm"
#include "res/list_src.xpm"
#include "res/list_subdir.xpm"
#include "res/list_sys.xpm"
#include "res/list_txt.xpm"
#include "res/list_unknown.xpm"
#include "res/veltor_16.xpm"
#include "res/veltor_32.xpm"

namespace veltor {

namespace {

// In image-list order: unknown type, the ten types of the tag list, then
// subdirectory and parent row.
const char* const* const kListXpm[kListPictureCount] = {
    list_unknown_xpm, list_run_xpm, list_obj_xpm,  list_fnt_xpm,    list_sys_xpm,
    list_txt_xpm,     list_src_xpm, list_prg_xpm,  list_pic_xpm,    list_mus_xpm,
    list_spc_xpm,     list_subdir_xpm, list_parent_xpm,
};

}  // namespace

wxBitmap ListPicture(int index) {
  // An index outside the table, such as -1 or 13, gets the unknown-type picture instead of reading
  // past the array.
  if (index < 0 || index >= kListPictureCount) index = 0;
  return wxBitmap(kListXpm[index]);
}

wxImageList* MakeListImageList() {
  // Nothing here keeps the pointer, so the list belongs to the caller.
  auto* list = new wxImageList(kListPictureWidth, kListPictureHeight, true, 16);
  // Adding in ascending order makes each image number equal its table index.
  for (int i = 0; i < kListPictureCount; ++i) list->Add(ListPicture(i));
  return list;
}

wxBitmap GreenLampPicture() { return wxBitmap(lamp_green_xpm); }

wxBitmap ProtectLampPicture(Lamp lamp) {
  return wxBitmap(lamp == Lamp::kProtected ? lamp_red_crossed_xpm : lamp_red_xpm);
}

wxIconBundle ProgramIcons() {
  wxIconBundle icons;
  // Both sizes go into one bundle, so that wx can pick the nearer one for a given use.
  for (const char* const* xpm : {veltor_32_xpm, veltor_16_xpm}) {
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(xpm));
    icons.AddIcon(icon);
  }
  return icons;
}

wxBitmap ProgramIconBitmap() { return wxBitmap(veltor_32_xpm); }

}  // namespace veltor
