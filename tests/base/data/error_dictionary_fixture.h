// A temporary current folder holding the full error dictionary, loaded as
// the game's, for tests whose failures end in localised fatal errors.
#pragma once
#include "datafile.h"
#include "dictionary.h"
#include "dictionary_writer.h"
#include "tempdir.h"
#include <filesystem>
#include <gtest/gtest.h>

class ErrorDictionaryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        m_stOldDir = std::filesystem::current_path();
        std::filesystem::current_path(m_stDir.path());
        fn_vInitDataLayer();
        ASSERT_TRUE(fn_bWriteDictionaryFixture(m_stDir.path(), "English", "DIC_ERR", "DIC_ERR",
                                               fn_a_stErrorDictionaryFixture()));
        ASSERT_TRUE(fn_bReadDictionnaryBin(&g_stErrDictionnary, "DIC_ERR"));
    }
    void TearDown() override
    {
        fn_vFreeDictionnary(&g_stErrDictionnary);
        fn_vCloseDataLayer();
        std::filesystem::current_path(m_stOldDir);
    }
    TempDir m_stDir{"dm-errdic"};
    std::filesystem::path m_stOldDir;
};
