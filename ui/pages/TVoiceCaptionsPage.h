#pragma once

#include "ui/pages/TGridPage.h"

// The module's voice slots: Modify renames the picked slot in the voice caption dialog, and the
// delete button erases its recording in the module after a question.
class TVoiceCaptionsPage : public TGridPage
{
public:
    explicit TVoiceCaptionsPage(TPageContext& context, QWidget* parent = nullptr);

    bool RunGridAction(TGridAction action) override;
    // Asks DeleteVoiceQuestion with the picked slot's caption; Yes erases the slot's recording in
    // the module.
    void DeleteVoice();

protected:
    const TMemData* ListTable() const override;

private:
    void ModifyVoiceCaption();
};
