// Drives the C-compiled checks of the public header and the export list.
#include <gtest/gtest.h>

extern "C" {
int drevik_c_round_trip(void);
int drevik_c_symbol_visible(const char* name);
int drevik_c_codes_match(void);
}

TEST(DrevikCHeader, PasswordHelpersWorkFromC) { EXPECT_EQ(drevik_c_round_trip(), 0); }

TEST(DrevikCHeader, ResultCodesKeepTheirValues) { EXPECT_EQ(drevik_c_codes_match(), 1); }

TEST(DrevikCHeader, InterfaceIsExported) {
    EXPECT_TRUE(drevik_c_symbol_visible("mirv_encrypt_password"));
    EXPECT_TRUE(drevik_c_symbol_visible("mirv_decrypt_password"));
}
