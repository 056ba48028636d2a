#pragma once

#include "platform/document.h"

class CTembroliaView;

// The catalogue as a document: no data of its own; the rows live in its one view.
class CTembroliaDoc : public platform::Document
{
public:
    bool OnNewDocument() override;
    void Serialize(platform::Archive &archive) override;

private:
    CTembroliaView *view() const;
};
