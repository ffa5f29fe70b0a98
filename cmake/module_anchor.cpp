// The one source of a module target (plr_module): its code comes from the libraries it links whole.
namespace {
[[maybe_unused]] constexpr int kModuleAnchor = 0;
}  // namespace
