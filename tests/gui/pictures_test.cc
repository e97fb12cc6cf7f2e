/*
 * Checks the small built-in pictures pixel by pixel: the list pictures, the lamps and the program
 * icon. Bitmaps are converted to wxImage so that colours and the transparency mask can be read at
 * single points, and Pixels flattens a whole bitmap into a string for telling two pictures apart.
 */
#include "ui/wx/pictures.h"

#include <set>

#include <wx/image.h>

#include "tests/gui/gui_test_support.h"

namespace veltor {
namespace {

class PicturesTest : public guitest::WxTest {};

// Gives three colour bytes per pixel and, for a masked picture, one more letter per pixel, so
// pictures that differ only in their mask still compare as different. The length is passed
// explicitly because the data may contain zero bytes. A masked 14 by 13 picture yields 546 + 182 =
// 728 characters.
std::string Pixels(const wxBitmap& bitmap) {
  const wxImage image = bitmap.ConvertToImage();
  std::string out(reinterpret_cast<const char*>(image.GetData()),
                  static_cast<size_t>(image.GetWidth() * image.GetHeight() * 3));
  if (image.HasMask()) {
    for (int y = 0; y < image.GetHeight(); ++y) {
      for (int x = 0; x < image.GetWidth(); ++x) out += image.IsTransparent(x, y) ? 't' : 'o';
    }
  }
  return out;
}

TEST_F(PicturesTest, ListPicturesAre14By13AndAllDifferent) {
  std::set<std::string> seen;
  for (int i = 0; i < kListPictureCount; ++i) {
    const wxBitmap b = ListPicture(i);
    ASSERT_TRUE(b.IsOk()) << i;
    EXPECT_EQ(b.GetSize(), wxSize(14, 13)) << i;
    // insert reports false in second when an equal string is already in the set, which means an
    // earlier index has the same picture.
    EXPECT_TRUE(seen.insert(Pixels(b)).second) << "picture " << i << " repeats another";
  }
  wxImageList* list = MakeListImageList();
  EXPECT_EQ(list->GetImageCount(), kListPictureCount);
  EXPECT_EQ(list->GetSize(), wxSize(14, 13));
  // The list comes back as a raw pointer and belongs to the caller, so it is freed here.
  delete list;
}

TEST_F(PicturesTest, ArrowsAreOliveOutlinesOnATransparentGround) {
  // A folder for a subdirectory, an arrow pointing left for the parent row;
  // olive outlines, white inside, so that they stay readable on a selected
  // row.
  for (int i : {11, 12}) {
    const wxImage image = ListPicture(i).ConvertToImage();
    ASSERT_TRUE(image.HasMask()) << i;
    EXPECT_TRUE(image.IsTransparent(0, 0)) << i;
    EXPECT_TRUE(image.IsTransparent(13, 12)) << i;
    // Picture 11 gives tail 0 and tip 13, picture 12 the reverse. Row 6 is the middle of the 13
    // rows, where both outer columns must carry the outline colour.
    const int tail = i == 11 ? 0 : 13, tip = 13 - tail;
    for (int x : {tail, tip}) {
      EXPECT_EQ(image.GetRed(x, 6), 0x80) << i << " x " << x;
      EXPECT_EQ(image.GetGreen(x, 6), 0x80) << i << " x " << x;
      EXPECT_EQ(image.GetBlue(x, 6), 0) << i << " x " << x;
    }
    EXPECT_EQ(image.GetRed(7, 6), 0xFF) << i;  // inside
    EXPECT_FALSE(image.IsTransparent(7, 6)) << i;
    EXPECT_TRUE(image.IsTransparent(tip, 0)) << i;  // beside the head
  }
}

TEST_F(PicturesTest, ASubdirectoryIsAFolderWithItsTabOnTheLeft) {
  const wxImage folder = ListPicture(11).ConvertToImage();
  // The points follow the outline: the top of the tab from x 0 to 5 in row 1, the step down at
  // (6,2), then the right edge in rows 3 and 11. Opacity is checked too, since a masked pixel also
  // has a colour value.
  for (const wxPoint p : {wxPoint(0, 1), wxPoint(5, 1), wxPoint(6, 2), wxPoint(13, 3), wxPoint(13, 11)}) {
    EXPECT_EQ(folder.GetRed(p.x, p.y), 0x80) << p.x << "," << p.y;
    EXPECT_FALSE(folder.IsTransparent(p.x, p.y)) << p.x << "," << p.y;
  }
  EXPECT_TRUE(folder.IsTransparent(10, 1)) << "beside the tab";
  EXPECT_TRUE(folder.IsTransparent(13, 2));
}

TEST_F(PicturesTest, LampsAre7By7) {
  for (const wxBitmap& b : {GreenLampPicture(), ProtectLampPicture(Lamp::kPlain),
                            ProtectLampPicture(Lamp::kProtected)}) {
    EXPECT_EQ(b.GetSize(), wxSize(7, 7));
  }
  EXPECT_NE(Pixels(ProtectLampPicture(Lamp::kPlain)), Pixels(ProtectLampPicture(Lamp::kProtected)));
  // Green lamp centre is green, red lamp centre red.
  const wxImage green = GreenLampPicture().ConvertToImage();
  const wxImage red = ProtectLampPicture(Lamp::kPlain).ConvertToImage();
  // Bounds are used instead of exact values, so the shade may change as long as the hue stays
  // clear.
  EXPECT_GT(green.GetGreen(3, 3), 200);
  EXPECT_LT(green.GetRed(3, 3), 50);
  EXPECT_GT(red.GetRed(3, 3), 200);
  EXPECT_LT(red.GetGreen(3, 3), 50);
  // The round lamps show the window behind their corners, not a grey of
  // their own.
  for (const wxImage& lamp : {green, red}) {
    for (const wxPoint p : {wxPoint(0, 0), wxPoint(1, 0), wxPoint(6, 0), wxPoint(0, 6), wxPoint(6, 6),
                            wxPoint(5, 6), wxPoint(0, 5)}) {
      EXPECT_TRUE(lamp.IsTransparent(p.x, p.y)) << p.x << "," << p.y;
    }
    // The middle of the top row belongs to the circle, so a mask that cut away the whole border
    // would fail here.
    EXPECT_FALSE(lamp.IsTransparent(3, 0));
    EXPECT_FALSE(lamp.IsTransparent(3, 3));
  }
}

TEST_F(PicturesTest, ProgramIconHasBothSizes) {
  const wxIconBundle icons = ProgramIcons();
  // FALLBACK_NONE matters: with a fallback, GetIcon could hand back an icon of another size and
  // the check would pass without the wanted one.
  EXPECT_TRUE(icons.GetIcon(wxSize(32, 32), wxIconBundle::FALLBACK_NONE).IsOk());
  EXPECT_TRUE(icons.GetIcon(wxSize(16, 16), wxIconBundle::FALLBACK_NONE).IsOk());
  EXPECT_EQ(ProgramIconBitmap().GetSize(), wxSize(32, 32));
}

}  // namespace
}  // namespace veltor
