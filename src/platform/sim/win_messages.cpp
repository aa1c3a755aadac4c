/*
 * Turns a Windows error code into an OsError carrying the Portuguese system message. The lookup
 * walks a fixed table and builds a generic text for a code the table lacks, so a caller gets a
 * non-empty message either way.
 */
#include "platform/sim/win_messages.hpp"

#include <string_view>

namespace quorvel::platform::sim {
namespace {

// The text is a view of a string literal, which lives as long as the program, so the table owns
// and copies nothing.
struct Message {
  std::uint32_t code;
  std::string_view text;
};

// Texts are stored without the trailing line break, which win_error appends; adding one here would
// double it. Each code appears once, and a second entry for the same code would never be reached.
// The ascending order is for the reader only, as the search does not depend on it. The %1 in the
// text for 193 stays as it is, because nothing here fills in inserts.
constexpr Message kMessages[] = {
    {1, "Função incorreta."},
    {2, "O sistema não pode encontrar o arquivo especificado."},
    {3, "O sistema não pode encontrar o caminho especificado."},
    {5, "Acesso negado."},
    {6, "O identificador é inválido."},
    {15, "O sistema não pode encontrar a unidade especificada."},
    {21, "O dispositivo não está pronto."},
    {31, "Um dispositivo conectado ao sistema não está funcionando."},
    {32, "O arquivo já está sendo usado por outro processo."},
    {50, "Não há suporte para a solicitação."},
    {53, "O caminho da rede não foi encontrado."},
    {67, "O nome da rede não pode ser encontrado."},
    {80, "O arquivo existe."},
    {87, "O parâmetro está incorreto."},
    {112, "Não há espaço suficiente no disco."},
    {122, "A área de dados passada para uma chamada do sistema é muito pequena."},
    {123, "A sintaxe do nome do arquivo, do nome do diretório ou do rótulo do volume está incorreta."},
    {145, "O diretório não está vazio."},
    {161, "O nome de caminho especificado é inválido."},
    {183, "Não é possível criar um arquivo já existente."},
    {193, "%1 não é um aplicativo Win32 válido."},
    {234, "Mais dados disponíveis."},
    {258, "A operação de espera atingiu o tempo limite."},
    {259, "Não há mais dados disponíveis."},
    {267, "O nome do diretório é inválido."},
    {740, "A operação solicitada requer elevação."},
    {1006, "O volume de um arquivo foi alterado externamente de forma que o arquivo aberto não é mais válido."},
    {1018, "Tentativa de operação ilegal em uma chave do Registro que foi marcada para exclusão."},
    {1062, "O serviço não foi iniciado."},
    {1223, "A operação foi cancelada pelo usuário."},
    {1231, "O local de rede não pode ser acessado. Para obter informações sobre solução de problemas de rede, consulte a Ajuda do Windows."},
    {1314, "O cliente não tem um privilégio necessário."},
    {10013, "Foi feita uma tentativa de acessar um soquete de uma maneira que é proibida pelas permissões de acesso."},
    {10022, "Um argumento inválido foi fornecido."},
    {10040, "Uma mensagem enviada em um soquete de datagrama era maior do que o buffer de mensagens interno ou algum outro limite de rede, ou o buffer usado para receber um datagrama era menor do que o próprio datagrama."},
    {10048, "Normalmente é permitida apenas uma utilização de cada endereço de soquete (protocolo/endereço de rede/porta)."},
    {10049, "O endereço solicitado não é válido no contexto."},
    {10054, "Foi forçado o cancelamento de uma conexão existente pelo host remoto."},
    {10060, "Uma tentativa de conexão falhou porque o componente conectado não respondeu corretamente após um período de tempo ou a conexão estabelecida falhou porque o host conectado não respondeu."},
    {11001, "Host desconhecido."},
    {11010, "Tempo limite da solicitação esgotado."},
};

}  // namespace

// The result keeps the code exactly as passed in, whether or not the table knows it.
OsError win_error(std::uint32_t code) {
  for (const Message& m : kMessages) {
    // The view is copied into a std::string so that the line break can be joined to it: code 5
    // gives "Acesso negado." followed by CR LF.
    if (m.code == code) return OsError{code, std::string(m.text) + "\r\n"};
  }
  // Reached when no entry matched, which includes 0: code 9999 gives "Erro desconhecido 9999."
  // with the same CR LF ending, so callers can treat both kinds of message alike.
  return OsError{code, "Erro desconhecido " + std::to_string(code) + ".\r\n"};
}

}  // namespace quorvel::platform::sim
