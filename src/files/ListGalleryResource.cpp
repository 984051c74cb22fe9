#include "files/ListGalleryResource.h"

#include <vector>

#include "editing/Formatting.h"
#include "files/DocFormats.h"
#include "files/DocOpen.h"
#include "framework/FileUtils.h"

namespace files {

namespace {

std::vector<const model::TAutoList*> BuiltInGalleryLists() {
    // Kept to the end of the run and never destroyed: the document model's registries may be
    // gone by the time function-local statics are.
    static model::TDoc* gallery = OpenBuiltInListGallery().release();
    std::vector<const model::TAutoList*> lists;
    if (gallery)
        for (const auto& list : gallery->lists)
            lists.push_back(list.get());
    return lists;
}

}  // namespace

std::unique_ptr<model::TDoc> OpenBuiltInListGallery() {
    std::size_t size = 0;
    const void* data = LoadResourceData("LSTGAL", "LSTGAL", size);
    if (!data || size == 0)
        return nullptr;
    return OpenHiddenDocumentFromMemory(data, size, model::DocFormat::Rtf);
}

void InstallListGalleryForEditing() { editing::SetListGalleryLookup(BuiltInGalleryLists); }

}  // namespace files
