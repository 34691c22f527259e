/*
 * Motion photos, JPEGs with a video appended, are built with real tools, cleaned through
 * clean_files and taken apart again. make_motion_photo writes the XMP from motion_xmp into the
 * picture and then appends the clip; trailer uses jpeg_layout to split the two again. The first
 * test expects picture and video to survive with fields that give the video's new length, the
 * second covers fields whose video is not there. Both run on files in a temporary folder and share
 * no state.
 */
#include "removal/motion_photo.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "removal/image_data.h"
#include "removal/removal.h"
#include "support/media_fixtures.h"

namespace blanko {
namespace {

using test::decodes_cleanly;
using test::expect_none_left;
using test::make_video;
using test::packet_hashes;
using test::read_file;
using test::run_ok;
using test::TempDir;
using test::write_file;

ImageBytes bytes_of(const std::string& contents) {
    return {reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size()};
}

// The two ways phones describe the video: the container directory of motion
// photos, and the older micro video offset.
std::string motion_xmp(bool container, std::uint64_t video_length) {
    std::string length = std::to_string(video_length);
    std::string text =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n"
        "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
        " <rdf:Description rdf:about=''\n"
        "   xmlns:GCamera='http://ns.google.com/photos/1.0/camera/'\n"
        "   xmlns:Container='http://ns.google.com/photos/1.0/container/'\n"
        "   xmlns:Item='http://ns.google.com/photos/1.0/container/item/'\n"
        "   xmlns:dc='http://purl.org/dc/elements/1.1/'\n";
    // The rdf:Description start tag is still open here: each branch adds its attributes and closes
    // the tag itself. Both forms carry the same number, since the video is the last thing in the
    // file and its length is also its distance from the end.
    if (container)
        text +=
            "   GCamera:MotionPhoto='1' GCamera:MotionPhotoVersion='1'\n"
            "   GCamera:MotionPhotoPresentationTimestampUs='250000'>\n"
            "  <Container:Directory><rdf:Seq>\n"
            "   <rdf:li rdf:parseType='Resource'><Container:Item Item:Mime='image/jpeg'"
            " Item:Semantic='Primary' Item:Length='0' Item:Padding='0'/></rdf:li>\n"
            "   <rdf:li rdf:parseType='Resource'><Container:Item Item:Mime='video/mp4'"
            " Item:Semantic='MotionPhoto' Item:Length='" +
            length + "'/></rdf:li>\n  </rdf:Seq></Container:Directory>\n";
    else
        text +=
            "   GCamera:MicroVideo='1' GCamera:MicroVideoVersion='1' GCamera:MicroVideoOffset='" +
            length + "' GCamera:MicroVideoPresentationTimestampUs='250000'>\n";
    // The creator shares the XMP packet with the fields that must stay, so neither keeping nor
    // dropping the packet as a whole would pass.
    text +=
        "  <dc:creator><rdf:Seq><rdf:li>Max Mustermann</rdf:li></rdf:Seq></dc:creator>\n"
        " </rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n";
    return text;
}

// A phone's motion photo: a JPEG with its camera's fields, the XMP that
// points to the video, and the video appended, which has a place, a time
// and the phone's name in its own metadata.
std::string make_motion_photo(const TempDir& dir, std::string_view name, bool container,
                              std::string* video_out = nullptr) {
    std::string video_path = make_video(
        dir, "clip.mp4",
        {"-c:v", "libx264", "-c:a", "aac", "-metadata", "location=+48.1371+011.5754/", "-metadata",
         "creation_time=2023-05-01T10:00:00Z", "-metadata", "make=Beispielfon", "-metadata",
         "model=BF-12", "-movflags", "use_metadata_tags"});
    std::string video = read_file(video_path);
    // The clip's bytes are in memory now, and removing it leaves no extra file beside the photo.
    std::filesystem::remove(video_path);
    std::string path = dir / name;
    run_ok("/usr/bin/convert", {"-size", "64x48", "gradient:red-blue", path});
    std::string xmp = dir / "fields.xmp";
    write_file(xmp, motion_xmp(container, video.size()));
    // -xmp<= takes the whole packet from the file as it is, so the test controls the exact fields
    // that describe the video.
    run_ok("/usr/bin/exiftool",
           {"-q", "-overwrite_original", "-Artist=Max Mustermann", "-GPSLatitude=48.137",
            "-GPSLatitudeRef=N", "-Make=Beispielfon", "-xmp<=" + xmp, path});
    std::filesystem::remove(xmp);
    // The video is appended only after convert and ExifTool are done, so neither of them can touch
    // it and the length in the XMP stays right.
    write_file(path, read_file(path) + video);
    if (video_out) *video_out = video;
    return path;
}

// What follows the picture.
std::string trailer(const std::string& bytes) {
    // An empty string means either that nothing follows the picture or that no layout was found.
    auto layout = jpeg_layout(bytes_of(bytes));
    return layout ? bytes.substr(layout->end) : std::string();
}

TEST(MotionPhoto, keeps_its_video_cleaned_and_the_fields_that_point_to_it) {
    for (bool container : {true, false}) {
        SCOPED_TRACE(container ? "container directory" : "micro video");
        TempDir dir;
        std::string video;
        std::string path = make_motion_photo(dir, "PXL_Bewegt.jpg", container, &video);
        std::string original_video = dir / "original.mp4";
        write_file(original_video, video);
        // Confirms that the picture ends exactly where the video begins; the later checks all
        // split the file at this point.
        ASSERT_EQ(trailer(read_file(path)), video);
        // Hashes of the encoded packets show whether the streams were copied unchanged, which a
        // comparison of file sizes could not, as the video's own metadata goes.
        std::string packets = packet_hashes(original_video);
        std::string pixels = run_ok("/usr/bin/convert", {path + "[0]", "rgb:-"});

        auto results = clean_files(AppHandle{}, {path}, PreserveMtime::No, WorkOnCopy::No);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].error, std::nullopt);
        EXPECT_TRUE(results[0].ok);
        for (const auto& item : results[0].remaining)
            ADD_FAILURE() << "left: " << item.group << " · " << item.tag << " = " << item.value;

        std::string cleaned = read_file(path);
        std::string cleaned_video = trailer(cleaned);
        // Rules out an empty or stunted trailer before its length is looked for in the fields.
        ASSERT_GT(cleaned_video.size(), 1000u);
        // The fields give the new video's length, as galleries read it.
        std::string length = std::to_string(cleaned_video.size());
        if (container) {
            // The raw bytes are searched, so the order of the attributes, the spacing and the
            // double quotes matter here, not just the values.
            EXPECT_NE(cleaned.find("Item:Semantic=\"MotionPhoto\" Item:Length=\"" + length + "\""),
                      std::string::npos);
            EXPECT_EQ(run_ok("/usr/bin/exiftool",
                             {"-s3", "-XMP-GCamera:MotionPhoto", "-XMP-GCamera:MotionPhotoVersion",
                              "-XMP-GCamera:MotionPhotoPresentationTimestampUs", path}),
                      "1\n1\n250000\n");
        } else {
            EXPECT_EQ(run_ok("/usr/bin/exiftool",
                             {"-s3", "-XMP-GCamera:MicroVideo", "-XMP-GCamera:MicroVideoOffset",
                              "-XMP-GCamera:MicroVideoPresentationTimestampUs", path}),
                      "1\n" + length + "\n250000\n");
        }
        auto motion = find_motion_photo(bytes_of(cleaned));
        // Two layers have to hold a value: the outer one that the search succeeded, the inner one
        // that it found a motion photo.
        ASSERT_TRUE(motion.has_value() && motion->has_value());
        EXPECT_EQ((*motion)->video_start, cleaned.size() - cleaned_video.size());

        std::string extracted = dir / "video.mp4";
        write_file(extracted, cleaned_video);
        EXPECT_TRUE(decodes_cleanly(extracted));
        EXPECT_EQ(packet_hashes(extracted), packets);
        const std::vector<std::string> planted{"Mustermann",  "48.137", "+011.5754", "11.575",
                                               "Beispielfon", "BF-12",  "2023"};
        // The video is also searched on its own, because a tool that reads the whole photo may not
        // look into what is appended.
        expect_none_left(extracted, planted);
        expect_none_left(path, planted);
        EXPECT_EQ(run_ok("/usr/bin/convert", {path + "[0]", "rgb:-"}), pixels);
    }
}

TEST(MotionPhoto, fields_that_name_a_missing_video_lose_nothing) {
    TempDir dir;
    // The fields say a video follows, but what follows is something else:
    // it cannot be kept, and the file is left as it was.
    std::string path = make_motion_photo(dir, "Anders.jpg", true);
    std::string bytes = read_file(path);
    std::string picture = bytes.substr(0, bytes.size() - trailer(bytes).size());
    // The filler is exactly as long as the video was, so the length in the fields still fits and
    // only the content can give it away.
    std::string other = picture + std::string(trailer(bytes).size(), 'Q');
    write_file(path, other);
    auto results = clean_files(AppHandle{}, {path}, PreserveMtime::No, WorkOnCopy::No);
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0].error.has_value());
    EXPECT_NE(results[0].error->find("das Video des Bewegungsfotos liegt nicht dort"),
              std::string::npos)
        << *results[0].error;
    // The refusal must come before anything is written, or be undone: the personal fields are
    // still there as well.
    EXPECT_EQ(read_file(path), other);

    // Nothing follows the picture (the video was cut off before): cleaned as
    // any photo, and the fields go with the rest.
    write_file(path, picture);
    results = clean_files(AppHandle{}, {path}, PreserveMtime::No, WorkOnCopy::No);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].error, std::nullopt);
    // MotionPhoto is searched for too, since fields that point to nothing are ordinary metadata.
    expect_none_left(path, {"Mustermann", "MotionPhoto"});
}

}  // namespace
}  // namespace blanko
