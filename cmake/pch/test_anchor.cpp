// The one source of plr_test_pch, the program whose precompiled header every test program reuses.
namespace {
[[maybe_unused]] constexpr int kTestPchAnchor = 0;
}  // namespace
