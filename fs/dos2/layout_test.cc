/*
 * Checks the layouts of a DOS 2 volume by their answers alone, with no image or mount behind them.
 * One table fixes what each of the three layouts says about bitmaps, links, flags and sector
 * limits, a second fixes which layout is found from the medium, the VTOC type and the total, and a
 * last test reads the link form off an entry's flags. The mount takes its layout from Find and its
 * last sector from LastAddressedSector, so a change to these answers changes which sectors a
 * mounted volume addresses.
 */
#include "fs/dos2/layout.h"

#include <gtest/gtest.h>

#include <string>

namespace veltor {
namespace {

TEST(Dos2LayoutTest, WhatEachLayoutAnswers) {
  const struct {
    const char* name;
    Dos2Layout layout;
    bool upperVtoc;
    bool linksWide;
    LinkForm newLinks;
    uint8_t newFlags;
    bool subdirectories;
    const char* mark;
    // Three 128-byte VTOC sectors count as 4 because they are taken in pairs, while three 256-byte
    // ones stay 3. DOS 2.5 answers 1, as its second VTOC sector is 1024 and not 359.
    int vtocAreaOf2x128, vtocAreaOf3x128, vtocAreaOf3x256;
    int lastDataOf4000, lastDataOf720;
    // Without wide links a medium volume answers 1023 for 1040 and for 800 alike, so the answer
    // can exceed the sectors given; 720 and 4000 come back unchanged.
    int lastOf1040, lastOf800, lastOf720, lastOf4000;
    int64_t countableOf1040, countableOf70000;
    bool typeFollowsSize;
  } kCases[] = {
      {"standard", Dos2Layout::Standard(), false, false, LinkForm::kFileNumber, 0x42, true, "",
       2, 4, 3, 1023, 720, 1023, 1023, 720, 4000, 1040, 65535, false},
      {"DOS 2.5", Dos2Layout::Dos25(), true, false, LinkForm::kFileNumber, 0x42, false, "/2.5",
       1, 1, 1, 1023, 720, 1023, 1023, 720, 4000, 1023, 1023, false},
      {"wide", Dos2Layout::Wide(), false, true, LinkForm::kWide, 0x46, true, "", 2, 4, 3, 4000,
       720, 1040, 800, 720, 4000, 1040, 65535, true},
  };
  for (const auto& c : kCases) {
    const Dos2Layout& l = c.layout;
    EXPECT_EQ(l.UpperVtoc(), c.upperVtoc) << c.name;
    EXPECT_EQ(l.LinksWide(), c.linksWide) << c.name;
    EXPECT_EQ(l.NewFileLinks(), c.newLinks) << c.name;
    EXPECT_EQ(l.NewFileFlags(), c.newFlags) << c.name;
    EXPECT_EQ(l.Subdirectories(), c.subdirectories) << c.name;
    EXPECT_EQ(std::string(l.DensityMark()), c.mark) << c.name;
    EXPECT_EQ(l.VtocArea(2, 128), c.vtocAreaOf2x128) << c.name;
    EXPECT_EQ(l.VtocArea(3, 128), c.vtocAreaOf3x128) << c.name;
    EXPECT_EQ(l.VtocArea(3, 256), c.vtocAreaOf3x256) << c.name;
    EXPECT_EQ(l.LastDataSector(4000), c.lastDataOf4000) << c.name;
    EXPECT_EQ(l.LastDataSector(720), c.lastDataOf720) << c.name;
    EXPECT_EQ(l.LastAddressedSector(1040), c.lastOf1040) << c.name;
    EXPECT_EQ(l.LastAddressedSector(800), c.lastOf800) << c.name;
    EXPECT_EQ(l.LastAddressedSector(720), c.lastOf720) << c.name;
    EXPECT_EQ(l.LastAddressedSector(4000), c.lastOf4000) << c.name;
    EXPECT_EQ(l.CountableSectors(1040), c.countableOf1040) << c.name;
    EXPECT_EQ(l.CountableSectors(70000), c.countableOf70000) << c.name;
    EXPECT_EQ(l.VtocTypeFollowsSize(), c.typeFollowsSize) << c.name;
    // Only DOS 2.5 splits its bitmap at 720 and keeps sector 720 out.
    EXPECT_EQ(l.InUpperBitmap(721), c.upperVtoc) << c.name;
    EXPECT_FALSE(l.InUpperBitmap(720)) << c.name;
    EXPECT_EQ(l.KeptOut(720), c.upperVtoc) << c.name;
    EXPECT_FALSE(l.KeptOut(721)) << c.name;
  }
}

TEST(Dos2LayoutTest, TheMountFindsItFromTheGeometryAndVtoc) {
  const struct {
    // The mount passes true here only for density 'M', which 256-byte sectors lose to 'D'
    // beforehand, so such a volume can't be found to be DOS 2.5.
    bool medium128;
    uint8_t vtocType;
    uint16_t total;
    Dos2Layout expected;
  } kCases[] = {
      {false, 2, 707, Dos2Layout::Standard()},  // DOS 2.0S single density
      {true, 2, 1010, Dos2Layout::Dos25()},     // DOS 2.5 enhanced density
      {true, 3, 1010, Dos2Layout::Standard()},  // MyDOS on 1040 sectors counting 1010
      {true, 2, 1024, Dos2Layout::Wide()},      // counting more than 1023: 16-bit links
      {false, 2, 1023, Dos2Layout::Standard()},
      {false, 0x23, 65491, Dos2Layout::Wide()},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Dos2Layout::Find(c.medium128, c.vtocType, c.total), c.expected)
        << c.medium128 << " type " << int(c.vtocType) << " total " << c.total;
  }
}

// Bit 0x04 makes the difference: 0x46 is 0x42 with that bit added, and 0x04 alone is already wide.
TEST(Dos2LayoutTest, AnEntrysFlagsGiveItsLinkForm) {
  EXPECT_EQ(Dos2Layout::LinksOf(0x42), LinkForm::kFileNumber);
  EXPECT_EQ(Dos2Layout::LinksOf(0x03), LinkForm::kFileNumber);
  EXPECT_EQ(Dos2Layout::LinksOf(0x46), LinkForm::kWide);
  EXPECT_EQ(Dos2Layout::LinksOf(0x04), LinkForm::kWide);
}

}  // namespace
}  // namespace veltor
