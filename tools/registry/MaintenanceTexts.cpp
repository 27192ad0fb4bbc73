/*
 * Registers the registry tool's built-in texts with the language manager: each pair binds a
 * constant's name to its built-in text, and the texts become the manager's built-in language under
 * BuiltInLanguageId.
 */
#include "tools/registry/MaintenanceTexts.h"

#include "platform/TLanguageManager.h"

void MaintenanceTexts::Register()
{
    TLanguageManager& languages = TLanguageManager::Instance();
    languages.SetBuiltInLanguageId(BuiltInLanguageId);
    // Each entry is a constant's name followed by its built-in text.
    languages.RegisterConstants({
        // Window frame
        {"Back", "Vissza"},
        {"Next", "Tovább"},
        {"Finish", "Befejezés"},
        {"Error", "Hiba"},
        {"Information", "Information"},
        {"DatabaseNotFound", "Az adatbázis nem található!"},
        // Registry: the built-in direct server and the server kinds
        {"DefaultNetwork", "Alapértelmezett"},
        {"ServerType45B0413608", "VORNMON vevő"},
        {"ServerTypeFCBEFB21ED", "Felhő"},
        {"ServerTYpeB42DB1CBCF", "Közvetlen kapcsolat"},
        {"ServerType5CEBAF651F", "QOR.Next"},
    });
}
