// Main-screen frame: background, text lines, piano keys lit by the note snapshot.
#include "app/main_screen.hpp"

#include "app/buttons.hpp"
#include "app/keyboard.hpp"
#include "app/note_state.hpp"
#include "recorder/recorder.hpp"
#include "theory/theory.hpp"

#include <array>

namespace {

constexpr int LOWEST_NOTE = 48;
constexpr int HIGHEST_NOTE = 95;

void fill_and_outline(SDL_Renderer* renderer, const SDL_FRect& rect, SDL_Color fill) {
    SDL_SetRenderDrawColor(renderer, fill.r, fill.g, fill.b, fill.a);
    SDL_RenderFillRectF(renderer, &rect);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderDrawRectF(renderer, &rect);
}

void draw_piano(SDL_Renderer* renderer, const std::set<int>& sounding) {
    std::array<float, 128> white_x{};
    int i = 0;
    for (int note = LOWEST_NOTE; note <= HIGHEST_NOTE; ++note) {
        if (is_black_key(note))
            continue;
        const SDL_FRect rect{26.0f + 40.0f * static_cast<float>(i++), 230.0f, 38.0f, 220.0f};
        white_x[note] = rect.x;
        const bool lit = sounding.count(note) != 0;
        fill_and_outline(renderer, rect,
                         lit ? SDL_Color{46, 204, 113, 255} : SDL_Color{245, 245, 245, 255});
    }
    for (int note = LOWEST_NOTE; note <= HIGHEST_NOTE; ++note) {
        if (!is_black_key(note))
            continue;
        // The note below a black key is always white.
        const SDL_FRect rect{white_x[note - 1] + 27.0f, 230.0f, 24.0f, 130.0f};
        const bool lit = sounding.count(note) != 0;
        fill_and_outline(renderer, rect,
                         lit ? SDL_Color{39, 174, 96, 255} : SDL_Color{15, 15, 15, 255});
    }
}

void draw_top_buttons(SDL_Renderer* renderer) {
    const int state = current_state.load();
    for (const TopButton& button : top_buttons) {
        const ButtonRect& r = button.rect;
        const SDL_FRect rect{r.x, r.y, r.w, r.h};
        SDL_SetRenderDrawColor(renderer, button.color.r, button.color.g, button.color.b,
                               button.color.a);
        SDL_RenderFillRectF(renderer, &rect);
        if (button_framed(button, state)) {
            const SDL_FRect frame{r.x - 2.0f, r.y - 2.0f, r.w + 4.0f, r.h + 4.0f};
            SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
            SDL_RenderDrawRectF(renderer, &frame);
            SDL_SetRenderDrawColor(renderer, 30, 30, 30, 255);
        }
        if (button.text != nullptr) {
            int tw = 0;
            int th = 0;
            button.text->size(tw, th);
            button.text->draw(r.x + (r.w - static_cast<float>(tw)) * 0.5f,
                              r.y + (r.h - static_cast<float>(th)) * 0.5f);
        }
    }
}

} // namespace

ButtonCaptions::ButtonCaptions(SDL_Renderer* renderer, TTF_Font* font) {
    if (font == nullptr)
        return;
    for (TopButton& button : top_buttons) {
        captions_.push_back(std::make_unique<Text>(renderer, font, button.label));
        captions_.back()->setColor({255, 255, 255, 255});
        button.text = captions_.back().get();
    }
}

ButtonCaptions::~ButtonCaptions() {
    for (TopButton& button : top_buttons)
        button.text = nullptr;
}

void draw_main_screen(SDL_Renderer* renderer, MainScreenTexts& texts, std::uint64_t now) {
    SDL_SetRenderDrawColor(renderer, 30, 30, 30, 255);
    SDL_RenderClear(renderer);

    draw_top_buttons(renderer);

    texts.keyboard.setString("Klawiatura komputera: " + get_note_name(keyboard_base_note) +
                             " (strzalki <- -> zmieniają oktawe)");
    texts.keyboard.draw(20, 145);

    texts.status.setString(format_status_line(recorder_status(now)));
    texts.status.draw(20, 175);

    const NoteSnapshot snapshot = take_note_snapshot();
    if (snapshot.rebuilt) {
        texts.chord.setString(chord_line());
        texts.notes.setString(notes_line());
    }
    texts.chord.draw(20, 65);
    texts.notes.draw(20, 105);

    draw_piano(renderer, snapshot.notes);
}
