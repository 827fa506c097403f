// tools/dataset/menupages_writer.h — the menu pages' labels in the menu
// dictionary (section MENU of DIC_MNU).
#pragma once
struct tdstDicFixtureSection;

tdstDicFixtureSection fn_stMenuPagesDictionarySection();
