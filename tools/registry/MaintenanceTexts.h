#pragma once

// The registry tool's built-in texts. They are the language with id BuiltInLanguageId; the ".lng"
// files "Mobrix.<language>.lng" in Localization hold the others.
namespace MaintenanceTexts
{
inline constexpr int BuiltInLanguageId = 17418;
inline constexpr const char* BrandName = "VORN";
inline constexpr const char* ProgramName = "Mobrix";

// Registers every built-in text with the language manager and makes them its built-in language.
void Register();
} // namespace MaintenanceTexts
