"""Whisper's forced choice among the 26 letters.

OpenAI's Whisper speech recogniser (openai/whisper-tiny, -base, -small: the same code reads any of
them) run in numpy from the model's own safetensors weights: the audio as the model was trained on it
(16 kHz, padded with silence to 30 s, its own 80-band log-mel features), the encoder once, then the
decoder fed each candidate transcript whole after Whisper's English transcription prompt, reading
the log-probability of every token of the candidate and of the end of the text. A letter's score is
the best of its spellings, less that spelling's score when the decoder hears nothing (silence): what
a candidate gets for being a common text, not for what was said, is taken out. The highest wins.

Nothing here is random and nothing is refitted per run: the spellings and the offsets are constants,
derived from natural voices alone (below).
"""

import hashlib
import json
import os

import numpy as np

from chipvoice.recording import LETTERS

from . import recogniser

RATE = 16000
DEFAULT = "openai/whisper-base"
SECONDS = 30
N_FFT = 400
HOP = 160
LEVEL = 0.5  # peak the audio is scaled to: the same for every set, whatever its own level
FILES = ("config.json", "model.safetensors", "tokenizer.json", "preprocessor_config.json")


def cache_root():
    """$LEXIPHON_CACHE as scripts/env.sh sets it."""
    root = os.environ.get("LEXIPHON_CACHE")
    if root:
        return root
    return os.path.join(os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "lexiphon")


def _setup_hint():
    return f"run scripts/setup.sh lab and use {os.path.join(cache_root(), 'lab-venv', 'bin', 'python')}"


def _import(name):
    try:
        return __import__(name, fromlist=["_"])
    except ImportError:
        raise RuntimeError(f"the python package {name.split('.')[0]} is missing: {_setup_hint()}") from None


def model_files(model, files=FILES):
    """Name -> local path of each file of a model: a folder the user names, or a model hub name
    fetched (and cached under $LEXIPHON_CACHE/models unless HF_HUB_CACHE or HF_HOME say otherwise)."""
    if os.path.isdir(model):
        out = {name: os.path.join(model, name) for name in files}
        missing = [name for name, path in out.items() if not os.path.isfile(path)]
        if missing:
            raise RuntimeError(f"{model}: the folder lacks {', '.join(missing)}")
        return out
    if "HF_HUB_CACHE" not in os.environ and "HF_HOME" not in os.environ:
        os.environ["HF_HUB_CACHE"] = os.path.join(cache_root(), "models")
    hub = _import("huggingface_hub")
    out = {}
    for name in files:
        try:
            out[name] = hub.hf_hub_download(model, name)
        except Exception as error:  # the client's errors have no common base short of Exception
            first = str(error).strip().splitlines()[0] if str(error).strip() else ""
            raise RuntimeError(f"cannot fetch {name} of the model {model} from the model hub "
                               f"({type(error).__name__}: {first[:160]})") from None
    return out


# --- features ---------------------------------------------------------------------------------------

def slaney_mel(rate, n_fft, bands):
    """The mel filters Whisper's features use (Slaney's scale and area norm), for a model whose
    preprocessor file does not list them."""
    def hz_to_mel(f):
        f = np.asarray(f, dtype=np.float64)
        mel = 3.0 * f / 200.0
        log = f >= 1000.0
        return np.where(log, 15.0 + np.log(np.maximum(f, 1e-10) / 1000.0) / (np.log(6.4) / 27.0), mel)

    def mel_to_hz(m):
        m = np.asarray(m, dtype=np.float64)
        return np.where(m >= 15.0, 1000.0 * np.exp(np.log(6.4) / 27.0 * (m - 15.0)), 200.0 * m / 3.0)

    freqs = np.linspace(0.0, rate / 2.0, 1 + n_fft // 2)
    edges = mel_to_hz(np.linspace(hz_to_mel(0.0), hz_to_mel(rate / 2.0), bands + 2))
    widths = np.diff(edges)
    ramps = edges[:, None] - freqs[None, :]
    lower = -ramps[:-2] / widths[:-1, None]
    upper = ramps[2:] / widths[1:, None]
    weights = np.maximum(0.0, np.minimum(lower, upper))
    return weights * (2.0 / (edges[2:] - edges[:-2]))[:, None]


def log_mel(samples, filters):
    """Whisper's input: the audio padded (or cut) to 30 s, a 400-point Hann STFT every 10 ms,
    power through the mel filters, log10 floored 8 decades below its peak, scaled as in training."""
    x = np.zeros(RATE * SECONDS, dtype=np.float64)
    samples = np.asarray(samples, dtype=np.float64)[:len(x)]
    x[:len(samples)] = samples
    padded = np.pad(x, N_FFT // 2, mode="reflect")
    frames = len(x) // HOP  # the STFT's last frame is dropped, as Whisper does
    index = np.arange(N_FFT)[None, :] + HOP * np.arange(frames)[:, None]
    window = 0.5 - 0.5 * np.cos(2.0 * np.pi * np.arange(N_FFT) / N_FFT)
    power = np.abs(np.fft.rfft(padded[index] * window, axis=1)) ** 2
    mel = filters @ power.T
    log = np.log10(np.maximum(mel, 1e-10))
    log = np.maximum(log, log.max() - 8.0)
    return ((log + 4.0) / 4.0).astype(np.float32)


# --- the network ------------------------------------------------------------------------------------

def _erf(x):
    # Abramowitz and Stegun 7.1.26 (error under 1.5e-7): numpy has no erf, and Whisper's GELU is the
    # exact one, not the tanh approximation.
    sign = np.sign(x)
    a = np.abs(x)
    t = 1.0 / (1.0 + 0.3275911 * a)
    poly = t * (0.254829592 + t * (-0.284496736 + t * (1.421413741 + t * (-1.453152027 + t * 1.061405429))))
    return sign * (1.0 - poly * np.exp(-a * a))


def _gelu(x):
    return (0.5 * x * (1.0 + _erf(x * np.float32(1.0 / np.sqrt(2.0))))).astype(np.float32)


def _layer_norm(x, w, b, eps=1e-5):
    mean = x.mean(axis=-1, keepdims=True)
    var = ((x - mean) ** 2).mean(axis=-1, keepdims=True)
    return (x - mean) / np.sqrt(var + eps) * w + b


def _softmax(x):
    # In place: the encoder's attention weights are heads x 1500 x 1500.
    x -= x.max(axis=-1, keepdims=True)
    np.exp(x, out=x)
    x /= x.sum(axis=-1, keepdims=True)
    return x


def _log_softmax(x):
    x = x - x.max(axis=-1, keepdims=True)
    return x - np.log(np.exp(x).sum(axis=-1, keepdims=True))


def _conv1d(x, w, b, stride):
    """x (channels, time), w (out, in, 3), padding 1."""
    padded = np.pad(x, ((0, 0), (1, 1)))
    steps = (x.shape[1] + 2 - 3) // stride + 1
    cols = np.stack([padded[:, k:k + stride * steps:stride] for k in range(3)], axis=1)
    return w.reshape(w.shape[0], -1) @ cols.reshape(-1, steps) + b[:, None]


class Network:
    """Whisper's encoder and decoder, read from the Hugging Face form of its weights."""

    def __init__(self, files):
        safetensors = _import("safetensors.numpy")
        with open(files["config.json"], encoding="utf-8") as f:
            self.config = json.load(f)
        weights = safetensors.load_file(files["model.safetensors"])
        self.w = {(k[len("model."):] if k.startswith("model.") else k): v.astype(np.float32)
                  for k, v in weights.items()}
        self.heads_encoder = self.config["encoder_attention_heads"]
        self.heads_decoder = self.config["decoder_attention_heads"]
        self.encoder_layers = self.config["encoder_layers"]
        self.decoder_layers = self.config["decoder_layers"]
        self.embed = self.w["decoder.embed_tokens.weight"]

    def _linear(self, x, name, bias=True):
        # As one 2-D product: a batch of candidates would otherwise be multiplied one by one.
        w = self.w[name + ".weight"]
        y = (x.reshape(-1, x.shape[-1]) @ w.T).reshape(*x.shape[:-1], w.shape[0])
        return y + self.w[name + ".bias"] if bias and name + ".bias" in self.w else y

    def _split(self, x, heads):
        # (..., time, d) -> (..., heads, time, d / heads)
        *lead, t, d = x.shape
        return np.moveaxis(x.reshape(*lead, t, heads, d // heads), -2, -3)

    def _merge(self, x):
        *lead, h, t, dh = x.shape
        return np.moveaxis(x, -3, -2).reshape(*lead, t, h * dh)

    def _attend(self, q, k, v, mask=None):
        scores = (q * np.float32(q.shape[-1] ** -0.5)) @ np.swapaxes(k, -1, -2)
        if mask is not None:
            scores = scores + mask
        return _softmax(scores) @ v

    def encode(self, features):
        """(bands, 3000) log-mel -> (1500, d) encoder states."""
        w = self.w
        x = _gelu(_conv1d(features, w["encoder.conv1.weight"], w["encoder.conv1.bias"], 1))
        x = _gelu(_conv1d(x, w["encoder.conv2.weight"], w["encoder.conv2.bias"], 2)).T
        x = (x + w["encoder.embed_positions.weight"][:x.shape[0]]).astype(np.float32)
        for i in range(self.encoder_layers):
            p = f"encoder.layers.{i}."
            h = _layer_norm(x, w[p + "self_attn_layer_norm.weight"], w[p + "self_attn_layer_norm.bias"])
            q, k, v = (self._split(self._linear(h, p + "self_attn." + n), self.heads_encoder)
                       for n in ("q_proj", "k_proj", "v_proj"))
            x = x + self._linear(self._merge(self._attend(q, k, v)), p + "self_attn.out_proj")
            h = _layer_norm(x, w[p + "final_layer_norm.weight"], w[p + "final_layer_norm.bias"])
            x = x + self._linear(_gelu(self._linear(h, p + "fc1")), p + "fc2")
        return _layer_norm(x, w["encoder.layer_norm.weight"], w["encoder.layer_norm.bias"])

    def cross(self, states):
        """Each decoder layer's keys and values of the encoder states, made once per utterance."""
        out = []
        for i in range(self.decoder_layers):
            p = f"decoder.layers.{i}.encoder_attn."
            out.append((self._split(self._linear(states, p + "k_proj"), self.heads_decoder),
                        self._split(self._linear(states, p + "v_proj"), self.heads_decoder)))
        return out

    def hidden(self, tokens, cross):
        """(batch, length) token ids -> the decoder's last states (batch, length, d)."""
        w = self.w
        length = tokens.shape[1]
        x = (self.embed[tokens] + w["decoder.embed_positions.weight"][:length]).astype(np.float32)
        mask = np.triu(np.full((length, length), -np.inf, dtype=np.float32), 1)
        for i in range(self.decoder_layers):
            p = f"decoder.layers.{i}."
            h = _layer_norm(x, w[p + "self_attn_layer_norm.weight"], w[p + "self_attn_layer_norm.bias"])
            q, k, v = (self._split(self._linear(h, p + "self_attn." + n), self.heads_decoder)
                       for n in ("q_proj", "k_proj", "v_proj"))
            x = x + self._linear(self._merge(self._attend(q, k, v, mask)), p + "self_attn.out_proj")
            h = _layer_norm(x, w[p + "encoder_attn_layer_norm.weight"], w[p + "encoder_attn_layer_norm.bias"])
            q = self._split(self._linear(h, p + "encoder_attn.q_proj"), self.heads_decoder)
            k, v = cross[i]
            # Every candidate's queries against the one utterance's keys, a product per head.
            batch, heads, _, dh = q.shape
            q = np.swapaxes(q, 0, 1).reshape(heads, batch * length, dh)
            heard = np.swapaxes(self._attend(q, k, v).reshape(heads, batch, length, dh), 0, 1)
            x = x + self._linear(self._merge(heard), p + "encoder_attn.out_proj")
            h = _layer_norm(x, w[p + "final_layer_norm.weight"], w[p + "final_layer_norm.bias"])
            x = x + self._linear(_gelu(self._linear(h, p + "fc1")), p + "fc2")
        return _layer_norm(x, w["decoder.layer_norm.weight"], w["decoder.layer_norm.bias"])

    def log_probs(self, states):
        """Decoder states (..., d) -> log-probabilities over the vocabulary (the output layer is the
        token embedding)."""
        return _log_softmax(states @ self.embed.T)


# --- the judge --------------------------------------------------------------------------------------

# The ways Whisper might write a lone spoken letter: the capital with a full stop (as it writes most
# letters it hears alone), and the English words said as the letter's name, which it writes instead
# for many (greedy transcriptions of natural voices: "Hey." for A, "See." for C, "Okay." for K, "Why?"
# for Y). Every text starts with the space Whisper's first word carries.
CANDIDATES = {
    "A": (" A.", " A", " Hey.", " Eh.", " Ay."), "B": (" B.", " Bee.", " Be."), "C": (" C.", " See.", " Sea."),
    "D": (" D.", " Dee."), "E": (" E.", " Ee."), "F": (" F.", " Ef."), "G": (" G.", " Gee."), "H": (" H.", " Age."),
    "I": (" I.", " Hi.", " Eye.", " Aye."), "J": (" J.", " Jay."), "K": (" K.", " Okay.", " Kay."),
    "L": (" L.", " El.", " Elle."), "M": (" M.", " Em."), "N": (" N.", " En."), "O": (" O.", " Oh."),
    "P": (" P.", " Pee."), "Q": (" Q.", " Cue.", " Queue."), "R": (" R.", " Are.", " Ar."),
    "S": (" S.", " Yes.", " Es."), "T": (" T.", " Tea.", " Tee."), "U": (" U.", " You."), "V": (" V.", " Vee."),
    "W": (" W.", " Double you."), "X": (" X.", " Ex."), "Y": (" Y.", " Why?", " Why."), "Z": (" Z.", " Zed.", " Zee."),
}
# The spellings judged: CANDIDATES less those whose removal won letters on every natural voice
# (Debian's and the three piper voices), in full band and in band, with whisper-base ("Aye." and
# "Ee." lose letters to what sounds like them, "See." to T and Z); derived by
#   ~/.cache/lexiphon/lab-venv/bin/python lab/whisper-derive.py --model openai/whisper-base --cache DIR
SPELLINGS = {
    'A': (' A.', ' A', ' Hey.', ' Ay.'),
    'B': (' B.', ' Bee.', ' Be.'),
    'C': (' C.', ' Sea.'),
    'D': (' D.', ' Dee.'),
    'E': (' E.',),
    'F': (' F.', ' Ef.'),
    'G': (' G.', ' Gee.'),
    'H': (' H.', ' Age.'),
    'I': (' I.', ' Hi.', ' Eye.'),
    'J': (' J.', ' Jay.'),
    'K': (' K.', ' Okay.', ' Kay.'),
    'L': (' L.', ' El.', ' Elle.'),
    'M': (' M.',),
    'N': (' N.',),
    'O': (' O.', ' Oh.'),
    'P': (' P.', ' Pee.'),
    'Q': (' Q.', ' Cue.', ' Queue.'),
    'R': (' R.', ' Are.', ' Ar.'),
    'S': (' S.', ' Yes.', ' Es.'),
    'T': (' T.', ' Tee.'),
    'U': (' U.', ' You.'),
    'V': (' V.',),
    'W': (' W.', ' Double you.'),
    'X': (' X.', ' Ex.'),
    'Y': (' Y.', ' Why?', ' Why.'),
    'Z': (' Z.', ' Zed.', ' Zee.'),
}
# The text given as what was said before the letter: none. A spelling before it (" A. B. C.",
# " Spell it:") heard no more natural letters with whisper-base, and fewer through the band.
PREVIOUS = ""
# What a candidate scores on this input is its prior: what the decoder gives the text for being a
# common one, whatever it hears. Half a second of digital silence, padded to 30 s like every input.
NULL_SECONDS = 0.5


class Whisper:
    RATE = RATE

    def __init__(self, model=DEFAULT, spellings=None, calibrate=True, previous=None):
        _import("numpy")
        files = model_files(model)
        tokenizers = _import("tokenizers")
        self.model = model
        self.net = Network(files)
        with open(files["preprocessor_config.json"], encoding="utf-8") as f:
            pre = json.load(f)
        bands = self.net.config.get("num_mel_bins", 80)
        filters = pre.get("mel_filters")
        self.filters = (np.asarray(filters, dtype=np.float64) if filters is not None
                        else slaney_mel(RATE, N_FFT, bands))
        self.tokenizer = tokenizers.Tokenizer.from_file(files["tokenizer.json"])
        special = self.tokenizer.token_to_id
        self.eot = special("<|endoftext|>")
        self.prompt = [special("<|startoftranscript|>"), special("<|en|>"), special("<|transcribe|>"),
                       special("<|notimestamps|>")]
        previous = PREVIOUS if previous is None else previous
        if previous:
            # Whisper's way of giving the text that came before: it writes what follows in its style.
            self.prompt = ([special("<|startofprev|>")] + self.tokenizer.encode(previous, add_special_tokens=False).ids
                           + self.prompt)
        self.spellings = dict(spellings or SPELLINGS)
        self.texts = [(letter, text) for letter in LETTERS for text in self.spellings[letter]]
        self.token_lists = [self.tokenizer.encode(text, add_special_tokens=False).ids for _, text in self.texts]
        self._last = None
        self.offsets = np.zeros(len(self.texts))
        if calibrate:
            # The same input every time, so the same offsets: measured here rather than kept per model.
            self.offsets = self.raw(np.zeros(int(RATE * NULL_SECONDS)))

    def features(self, samples):
        x = np.asarray(samples, dtype=np.float64)
        peak = np.abs(x).max() if len(x) else 0.0
        if peak > 0.0:
            x = x / peak * LEVEL
        return log_mel(x, self.filters)

    def states(self, samples):
        return self.net.cross(self.net.encode(self.features(samples)))

    def sequence_scores(self, cross, token_lists):
        """The decoder's log-likelihood of each token list after the prompt, its end of text included."""
        rows = [self.prompt + list(t) + [self.eot] for t in token_lists]
        length = max(len(r) for r in rows)
        batch = np.full((len(rows), length), self.eot, dtype=np.int64)
        for i, r in enumerate(rows):
            batch[i, :len(r)] = r
        hidden = self.net.hidden(batch, cross)
        start = len(self.prompt) - 1
        # Only the positions that predict a candidate's tokens go through the output layer, all at once.
        which = [(i, p) for i, r in enumerate(rows) for p in range(start, len(r) - 1)]
        lp = self.net.log_probs(hidden[[i for i, _ in which], [p for _, p in which]])
        picked = lp[np.arange(len(which)), [rows[i][p + 1] for i, p in which]]
        out = np.zeros(len(rows))
        np.add.at(out, [i for i, _ in which], picked)
        return out

    def raw(self, samples):
        """Every spelling's log-likelihood, uncalibrated, in the order of self.texts."""
        return self.sequence_scores(self.states(samples), self.token_lists)

    def spelling_scores(self, samples):
        return self.raw(samples) - self.offsets

    def scores(self, samples):
        """26 calibrated scores, A..Z: each letter's best spelling."""
        x = np.ascontiguousarray(samples, dtype=np.float64)
        key = hashlib.sha256(x.tobytes()).digest()
        if self._last is not None and self._last[0] == key:
            return self._last[1].copy()
        per = self.spelling_scores(x)
        out = np.full(len(LETTERS), -np.inf)
        for (letter, _), s in zip(self.texts, per):
            i = LETTERS.index(letter)
            out[i] = max(out[i], s)
        # judge() is asked of one letter's samples rank after rank: its encoder runs once.
        self._last = (key, out)
        return out.copy()

    def first(self, samples):
        return LETTERS[int(np.argmax(self.scores(samples)))]

    def judge(self, samples, letter):
        """(letter heard, rank of the right letter): 1 + how many letters score above it."""
        s = self.scores(samples)
        right = s[LETTERS.index(letter)]
        return LETTERS[int(np.argmax(s))], 1 + int(np.sum(s > right))

    def spread(self, letters):
        counts = []
        for which in [None] + list(range(len(recogniser.NUDGES))):
            counts.append(sum(self.first(x if which is None else recogniser.nudge(x, which)) == letter
                              for letter, x in letters.items()))
        return counts

    def transcribe(self, samples, limit=24, cross=None):
        """Greedy decoding after the same prompt: the text Whisper itself writes."""
        cross = self.states(samples) if cross is None else cross
        tokens = list(self.prompt)
        for _ in range(limit):
            lp = self.net.log_probs(self.net.hidden(np.asarray([tokens]), cross)[0, -1])
            nxt = int(np.argmax(lp))
            if nxt == self.eot:
                break
            tokens.append(nxt)
        return self.tokenizer.decode(tokens[len(self.prompt):], skip_special_tokens=True)
