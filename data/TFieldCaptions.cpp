/*
 * Gives each listed field its grid caption. The constant's built-in text is registered first, and
 * the label is then read back through the language manager, so it follows the language in force.
 */
#include "data/TFieldCaptions.h"

#include "platform/TLanguageManager.h"
#include "platform/TMemData.h"

namespace FieldCaptions
{
void Apply(TMemData& table, const TFieldCaptions& captions)
{
    TLanguageManager& language = TLanguageManager::Instance();
    for (const TFieldCaption& caption : captions)
    {
        language.RegisterConstant(caption.Constant, caption.Text);
        if (TMemField* field = table.FindField(caption.Field))
            field->SetDisplayLabel(language.Text(caption.Constant));
    }
}
} // namespace FieldCaptions
