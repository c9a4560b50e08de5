"""wav2vec2's forced choice among the 26 letter names, by the CTC score of each letter's spellings.

facebook/wav2vec2-base-960h (a character CTC model trained on read English audio books) run in numpy
from its safetensors weights: no ONNX export of it is served by name, and torch is gigabytes. The
model writes upper-case characters, "|" between words. A letter's score is the log-probability under
CTC (every alignment, blanks allowed) of the ways its name comes out in the model's characters
(SPELLINGS, the best of them), with "|" allowed at either end, plus the letter's offset (OFFSETS).
"""

import math
import os

import numpy as np

from chipvoice.recording import LETTERS

from . import recogniser

MODEL = "facebook/wav2vec2-base-960h"
RATE = 16000
BLANK = 0  # the model's "<pad>", its CTC blank
SEPARATOR = "|"
_FILES = ("config.json", "vocab.json", "model.safetensors")
_SETUP = "run scripts/setup.sh lab"

# Silence either side of a letter: the model, trained on whole sentences, writes nothing for most
# letters cut to the sound alone, and hears about twice as many letters of natural voices with this;
# less is worse, more no better (wav2vec2-calibrate.py --held-out --pad 0, 0.08, 0.15, 0.25, 0.5).
PAD_SECONDS = 0.15
# How each letter's name comes out in the model's characters: the spellings of
# wav2vec2-calibrate.py's CANDIDATES that win letters of natural voices (Debian's voices and the three
# piper voices, full band and through the chip's band), chosen by `wav2vec2-calibrate.py --fit` and
# fixed before any chip letter was heard.
SPELLINGS = {
    'A': ('A', 'EH'),
    'B': ('B', 'BEE'),
    'C': ('C', 'SEE', 'SEA'),
    'D': ('D',),
    'E': ('E',),
    'F': ('F', 'EF'),
    'G': ('G',),
    'H': ('H', 'ACH'),
    'I': ('I', 'AYE'),
    'J': ('J',),
    'K': ('K', 'KAY'),
    'L': ('L', 'ELL'),
    'M': ('M',),
    'N': ('N', 'AN', 'EN'),
    'O': ('O',),
    'P': ('P',),
    'Q': ('Q', 'CU', 'PEW', 'KU'),
    'R': ('R', 'AH'),
    'S': ('S',),
    'T': ('T',),
    'U': ('U', 'YOU'),
    'V': ('V', 'VE'),
    'W': ('W', 'DOUBLE', 'DUDLE YOU'),
    'X': ('X', 'EX'),
    'Y': ('Y', 'WY'),
    'Z': ('Z', 'ZE', 'ZED'),
}
# Added to each letter's score against the model's own leanings (it writes "Y" and "A" readily, "Z"
# and "J" hardly): fitted by the same command on the same natural letters.
OFFSETS = {
    'A': -2.19, 'B': -0.27, 'C': -0.22, 'D': -0.38, 'E': -1.47, 'F': -0.17, 'G': 0.43, 'H': -0.64, 'I': -1.17,
    'J': 2.14, 'K': 1.08, 'L': 0.32, 'M': -0.38, 'N': -1.15, 'O': 0.29, 'P': 0.27, 'Q': 1.92, 'R': -1.1,
    'S': 0.33, 'T': -0.69, 'U': 0.26, 'V': 0.62, 'W': 0.4, 'X': 0.98, 'Y': -1.89, 'Z': 2.68,
}


def _imports():
    try:
        import huggingface_hub
        import safetensors.numpy
    except ImportError as e:
        raise RuntimeError(f"{e.name} is missing for the wav2vec2 judge: {_SETUP}") from None
    return huggingface_hub, safetensors.numpy


def _cache_dir():
    """The lab's model cache, unless the user keeps the hub's cache elsewhere."""
    if os.environ.get("HF_HUB_CACHE") or os.environ.get("HF_HOME"):
        return None
    root = os.environ.get("LEXIPHON_CACHE") or os.path.join(os.path.expanduser("~"), ".cache", "lexiphon")
    return os.path.join(root, "models")


def model_files(model=MODEL):
    """The folder holding the model's files: a folder the user names (or a file in it), or the hub's
    copy by name."""
    hub, _ = _imports()
    if os.path.isfile(model):
        model = os.path.dirname(os.path.abspath(model))
    if os.path.isdir(model):
        missing = [f for f in _FILES if not os.path.isfile(os.path.join(model, f))]
        if missing:
            raise RuntimeError(f"{model} lacks {', '.join(missing)} of a wav2vec2 CTC model: {_SETUP}")
        return model
    try:
        paths = [hub.hf_hub_download(model, f, cache_dir=_cache_dir()) for f in _FILES]
    except Exception as e:  # the hub client's errors have no common base short of this
        raise RuntimeError(f"the model {model} cannot be had ({type(e).__name__}): {_SETUP}") from None
    return os.path.dirname(paths[0])


def _erf(x):
    # Numerical Recipes' erfc (relative error under 1.2e-7): numpy has no erf and the model's GELU is
    # the exact one, not the tanh approximation.
    z = np.abs(x)
    t = 1.0 / (1.0 + 0.5 * z)
    poly = -z * z - 1.26551223 + t * (1.00002368 + t * (0.37409196 + t * (0.09678418 + t * (
        -0.18628806 + t * (0.27886807 + t * (-1.13520398 + t * (1.48851587 + t * (
            -0.82215223 + t * 0.17087277))))))))
    erfc = t * np.exp(poly)
    return np.where(x >= 0, 1.0 - erfc, erfc - 1.0).astype(x.dtype)


def gelu(x):
    return 0.5 * x * (1.0 + _erf(x * np.float32(1.0 / math.sqrt(2.0))))


def _layer_norm(x, weight, bias, eps=1e-5):
    mean = x.mean(axis=-1, keepdims=True)
    var = ((x - mean) ** 2).mean(axis=-1, keepdims=True)
    return (x - mean) / np.sqrt(var + eps) * weight + bias


def _frames(x, kernel, stride):
    """Rows of x (time first) as windows of `kernel` rows every `stride`: (windows, kernel, ...)."""
    count = (x.shape[0] - kernel) // stride + 1
    shape = (count, kernel) + x.shape[1:]
    strides = (x.strides[0] * stride,) + x.strides
    return np.lib.stride_tricks.as_strided(x, shape=shape, strides=strides, writeable=False)


def _softmax_last(x):
    x = x - x.max(axis=-1, keepdims=True)
    e = np.exp(x)
    return e / e.sum(axis=-1, keepdims=True)


class Network:
    """wav2vec2-base for CTC (post-norm transformer, group-normed feature encoder), inference only,
    float32, one utterance at a time."""

    def __init__(self, folder):
        import json
        _, st = _imports()
        with open(os.path.join(folder, "config.json"), encoding="utf-8") as f:
            config = json.load(f)
        with open(os.path.join(folder, "vocab.json"), encoding="utf-8") as f:
            self.vocab = json.load(f)
        if config.get("feat_extract_norm") != "group" or config.get("do_stable_layer_norm"):
            raise RuntimeError(f"{folder}: only wav2vec2-base's layout (group norm, post-norm layers) runs here")
        self.kernels = config["conv_kernel"]
        self.strides = config["conv_stride"]
        self.heads = config["num_attention_heads"]
        self.layers = config["num_hidden_layers"]
        self.pos_groups = config["num_conv_pos_embedding_groups"]
        self.eps = config["layer_norm_eps"]
        w = st.load_file(os.path.join(folder, "model.safetensors"))

        def get(name, prefix="wav2vec2."):
            return w[prefix + name]

        def linear(name):
            # (in, out) for x @ weight.
            return np.ascontiguousarray(w[name + ".weight"].T), w[name + ".bias"]

        def conv_matrix(weight):
            # (out, in, kernel) as (kernel * in, out) for windows laid out kernel-major.
            return np.ascontiguousarray(weight.transpose(2, 1, 0).reshape(-1, weight.shape[0]))

        layers = range(len(self.kernels))
        self.conv = [conv_matrix(get(f"feature_extractor.conv_layers.{i}.conv.weight")) for i in layers]
        self.conv_bias = [w.get(f"wav2vec2.feature_extractor.conv_layers.{i}.conv.bias") for i in layers]
        self.group_norm = (get("feature_extractor.conv_layers.0.layer_norm.weight"),
                           get("feature_extractor.conv_layers.0.layer_norm.bias"))
        self.projection_norm = (get("feature_projection.layer_norm.weight"), get("feature_projection.layer_norm.bias"))
        self.projection = linear("wav2vec2.feature_projection.projection")
        # Weight norm over dim 2: each kernel tap's slice of every filter scaled to its own g.
        g = get("encoder.pos_conv_embed.conv.weight_g")
        v = get("encoder.pos_conv_embed.conv.weight_v")  # (out, in per group, kernel)
        norm = np.sqrt((v.astype(np.float64) ** 2).sum(axis=(0, 1), keepdims=True))
        weight = (v * (g / norm)).astype(np.float32)
        per_out = weight.shape[0] // self.pos_groups
        self.pos_conv = [conv_matrix(weight[j * per_out:(j + 1) * per_out]) for j in range(self.pos_groups)]
        self.pos_kernel = weight.shape[2]
        self.pos_bias = get("encoder.pos_conv_embed.conv.bias")
        self.encoder_norm = (get("encoder.layer_norm.weight"), get("encoder.layer_norm.bias"))
        self.blocks = []
        for i in range(self.layers):
            q = f"wav2vec2.encoder.layers.{i}."
            parts = [linear(q + f"attention.{name}_proj") for name in "qkv"]
            self.blocks.append({
                "qkv": (np.concatenate([m for m, _ in parts], axis=1), np.concatenate([b for _, b in parts])),
                "out": linear(q + "attention.out_proj"),
                "norm": (w[q + "layer_norm.weight"], w[q + "layer_norm.bias"]),
                "up": linear(q + "feed_forward.intermediate_dense"),
                "down": linear(q + "feed_forward.output_dense"),
                "final_norm": (w[q + "final_layer_norm.weight"], w[q + "final_layer_norm.bias"]),
            })
        self.head = linear("lm_head")

    def min_samples(self):
        n = 1
        for k, s in zip(reversed(self.kernels), reversed(self.strides)):
            n = (n - 1) * s + k
        return n

    def features(self, samples):
        x = np.asarray(samples, dtype=np.float64)
        # The model's feature extractor: zero mean, unit variance per utterance.
        x = ((x - x.mean()) / np.sqrt(x.var() + 1e-7)).astype(np.float32)
        h = x[:, None]
        for i, (kernel, stride) in enumerate(zip(self.kernels, self.strides)):
            # Copied: numpy's matrix product takes its slow loop on overlapping rows.
            windows = np.ascontiguousarray(_frames(h, kernel, stride))
            h = windows.reshape(windows.shape[0], -1) @ self.conv[i]
            if self.conv_bias[i] is not None:
                h = h + self.conv_bias[i]
            if i == 0:
                # Group norm with a group per channel: each channel normalised over time.
                mean = h.mean(axis=0, keepdims=True)
                var = ((h - mean) ** 2).mean(axis=0, keepdims=True)
                h = (h - mean) / np.sqrt(var + self.eps) * self.group_norm[0] + self.group_norm[1]
            h = gelu(h)
        return h

    def log_probs(self, samples):
        """Per-frame log-softmax over the vocabulary, (frames, vocabulary), one frame every 20 ms."""
        if len(samples) < self.min_samples():
            raise ValueError(f"an utterance needs at least {self.min_samples()} samples at {RATE} Hz")
        h = self.features(samples)
        h = _layer_norm(h, *self.projection_norm, self.eps)
        h = h @ self.projection[0] + self.projection[1]
        h = h + self._positions(h)
        h = _layer_norm(h, *self.encoder_norm, self.eps)
        for block in self.blocks:
            h = _layer_norm(h + self._attention(h, block), *block["norm"], self.eps)
            up = gelu(h @ block["up"][0] + block["up"][1])
            h = _layer_norm(h + up @ block["down"][0] + block["down"][1], *block["final_norm"], self.eps)
        logits = (h @ self.head[0] + self.head[1]).astype(np.float64)
        logits -= logits.max(axis=1, keepdims=True)
        return logits - np.log(np.exp(logits).sum(axis=1, keepdims=True))

    def _positions(self, h):
        frames, width = h.shape
        half = self.pos_kernel // 2
        padded = np.zeros((frames + 2 * half, width), dtype=np.float32)
        padded[half:half + frames] = h
        per_group = width // self.pos_groups
        out = np.empty_like(h)
        for j, weight in enumerate(self.pos_conv):
            part = np.ascontiguousarray(padded[:, j * per_group:(j + 1) * per_group])
            # An even kernel gives one frame more than the input: the last is dropped.
            windows = np.ascontiguousarray(_frames(part, self.pos_kernel, 1)[:frames])
            out[:, j * per_group:(j + 1) * per_group] = windows.reshape(frames, -1) @ weight
        return gelu(out + self.pos_bias)

    def _attention(self, h, block):
        frames, width = h.shape
        size = width // self.heads
        qkv = h @ block["qkv"][0] + block["qkv"][1]
        q, k, v = (qkv[:, i * width:(i + 1) * width].reshape(frames, self.heads, size).transpose(1, 0, 2)
                   for i in range(3))
        weights = _softmax_last((q * np.float32(size ** -0.5)) @ k.transpose(0, 2, 1))
        mixed = (weights @ v).transpose(1, 0, 2).reshape(frames, width)
        return mixed @ block["out"][0] + block["out"][1]


def ctc_log_probs(log_probs, transcripts, blank=BLANK):
    """log P(transcript | log_probs) under CTC for each transcript (a sequence of label ids): the sum
    over every alignment of the frames to its labels, blanks allowed between and around them, a
    label said twice in a row only with a blank between. -inf where the frames are too few."""
    log_probs = np.asarray(log_probs, dtype=np.float64)
    frames = log_probs.shape[0]
    lengths = np.array([len(t) for t in transcripts])
    width = 2 * max(lengths.max(initial=0), 1) + 1
    # Each transcript as its states: blank, label, blank, ..., label, blank; padded with blanks,
    # which only ever take mass from the states before them and are never read.
    states = np.full((len(transcripts), width), blank)
    for n, t in enumerate(transcripts):
        states[n, 1:2 * len(t):2] = t
    # A label state may be reached from two back when that label differs from its own.
    skip = np.zeros(states.shape, dtype=bool)
    skip[:, 3::2] = states[:, 3::2] != states[:, 1:-2:2]
    emit = log_probs[:, states]  # (frames, transcripts, states)
    alpha = np.full(states.shape, -np.inf)
    alpha[:, 0] = emit[0, :, 0]
    alpha[:, 1] = np.where(lengths > 0, emit[0, :, 1], -np.inf)
    none = np.full((len(transcripts), 1), -np.inf)
    for t in range(1, frames):
        step = np.concatenate([none, alpha[:, :-1]], axis=1)
        jump = np.where(skip, np.concatenate([none, none, alpha[:, :-2]], axis=1), -np.inf)
        alpha = np.logaddexp(np.logaddexp(alpha, step), jump) + emit[t]
    rows = np.arange(len(transcripts))
    last = alpha[rows, 2 * lengths]
    before = np.where(lengths > 0, alpha[rows, np.maximum(2 * lengths - 1, 0)], -np.inf)
    return np.logaddexp(last, before)


def ctc_log_prob(log_probs, transcript, blank=BLANK):
    return float(ctc_log_probs(log_probs, [list(transcript)], blank)[0])


def greedy(log_probs, vocab):
    """The model's best path, collapsed: repeats merged, blanks dropped."""
    names = {i: c for c, i in vocab.items()}
    best = np.argmax(log_probs, axis=1)
    out = []
    last = None
    for i in best:
        if i != last and i != BLANK:
            out.append(names[int(i)])
        last = i
    return "".join(out)


class Wav2Vec2:
    """The forced choice: every letter's spellings scored on the letter's frames, the best of each
    letter's plus its offset. Nothing is random: a verdict is the same every run."""

    def __init__(self, model=MODEL):
        self.model = model
        self.network = Network(model_files(model))
        self.vocab = self.network.vocab
        self._transcripts, self._owner = self._variants()

    def encode(self, text):
        return [self.vocab[c] for c in text.upper().replace(" ", SEPARATOR)]

    def log_probs(self, samples, pad=None):
        """The model's per-frame log-probabilities for the samples with PAD_SECONDS of silence (or
        pad) either side."""
        x = np.asarray(samples, dtype=np.float64)
        silence = np.zeros(int(round(RATE * (PAD_SECONDS if pad is None else pad))))
        x = np.concatenate([silence, x, silence])
        short = self.network.min_samples() - len(x)
        if short > 0:
            x = np.concatenate([x, np.zeros(short)])
        return self.network.log_probs(x)

    def transcript(self, samples):
        """What the model writes for the samples, by its best path."""
        return greedy(self.log_probs(samples), self.vocab)

    def _variants(self):
        """Every spelling of every letter with and without a word separator either side, and the
        letter each belongs to."""
        sep = self.vocab[SEPARATOR]
        transcripts, owner = [], []
        for i, letter in enumerate(LETTERS):
            for spelling in SPELLINGS[letter]:
                labels = self.encode(spelling)
                for variant in (labels, [sep] + labels, labels + [sep], [sep] + labels + [sep]):
                    transcripts.append(variant)
                    owner.append((i, spelling))
        return transcripts, owner

    def spelling_scores(self, log_probs):
        """{(letter, spelling): log P of the spelling, a word separator either side or not}."""
        out = {}
        for (i, spelling), value in zip(self._owner, ctc_log_probs(log_probs, self._transcripts)):
            key = (LETTERS[i], spelling)
            out[key] = np.logaddexp(out.get(key, -np.inf), value)
        return out

    def raw_scores(self, log_probs):
        """Per letter, the best of its spellings' CTC log-probabilities, before the offsets."""
        best = np.full(len(LETTERS), -np.inf)
        for (letter, _), value in self.spelling_scores(log_probs).items():
            i = LETTERS.index(letter)
            best[i] = max(best[i], value)
        return best

    def scores(self, samples):
        """26 calibrated scores, A..Z, higher more likely."""
        return self.raw_scores(self.log_probs(samples)) + np.array([OFFSETS[letter] for letter in LETTERS])

    def first(self, samples):
        return LETTERS[int(np.argmax(self.scores(samples)))]

    def judge(self, samples, letter):
        """(letter heard, rank of the right letter): rank 1 is heard right; ties go alphabetically."""
        s = self.scores(samples)
        order = list(np.argsort(-s, kind="stable"))
        return LETTERS[order[0]], order.index(LETTERS.index(letter)) + 1

    def spread(self, letters):
        """The letters heard right of a set (letter -> samples at RATE) as it is and under each of
        recogniser.NUDGES: a list of counts, the set as it is first."""
        counts = []
        for which in [None] + list(range(len(recogniser.NUDGES))):
            counts.append(sum(self.first(x if which is None else recogniser.nudge(x, which)) == letter
                              for letter, x in letters.items()))
        return counts
