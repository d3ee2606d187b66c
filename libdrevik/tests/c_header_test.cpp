// Drives the C-compiled checks of the public header and the export list.
#include <gtest/gtest.h>

extern "C" {
int drevik_c_round_trip(void);
int drevik_c_symbol_visible(const char* name);
int drevik_c_codes_match(void);
int drevik_c_library_calls(void);
}

TEST(DrevikCHeader, PasswordHelpersWorkFromC) { EXPECT_EQ(drevik_c_round_trip(), 0); }

TEST(DrevikCHeader, ResultCodesKeepTheirValues) { EXPECT_EQ(drevik_c_codes_match(), 1); }

TEST(DrevikCHeader, LibraryFunctionsAnswerFromC) { EXPECT_EQ(drevik_c_library_calls(), 0); }

TEST(DrevikCHeader, InterfaceIsExported) {
    for (const char* name : {"mirv_encrypt_password", "mirv_decrypt_password", "drevik_init", "drevik_release",
                             "drevik_connect", "drevik_disconnect", "drevik_set_heartbeat_param", "drevik_get_version",
                             "DREVIK_FactoryTestWifiSpeed"})
        EXPECT_TRUE(drevik_c_symbol_visible(name)) << name;
}
