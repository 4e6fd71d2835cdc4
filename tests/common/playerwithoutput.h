#pragma once

// An FFmpegPlayer that shows its pictures on a visible output widget of its
// own, as a cell does, so that conversion and painting run too.
//
//   PlayerWithOutput t;
//   t.player.play(url);
//   QTRY_VERIFY(t.output.framesPresented() > 3);

#include "media/ffmpegplayer.h"
#include "media/videooutputwidget.h"

#include <QSize>

struct PlayerWithOutput
{
    explicit PlayerWithOutput(const QSize& size = QSize(160, 90))
    {
        output.resize(size);
        output.show();
        player.setVideoOutput(&output);
    }

    VideoOutputWidget output; // outlives the player, which watches it
    FFmpegPlayer player;
};
