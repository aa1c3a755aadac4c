// The terms of use and the privacy policy, in the small markdown the reader draws (headings,
// paragraphs, lists, tables, **bold** and web addresses). {{NOME}}, {{DOCUMENTO}}, {{ENDERECO}}
// and {{EMAIL}} are filled from legalHolder before they are shown.
import type { LegalDocId } from './docs';

const termos = `# Termos de Uso do Quorvel

Versão de 21 de outubro de 2026.

Estes Termos explicam as regras para usar o Quorvel. Ao criar sua conta ou continuar usando o programa depois de aceitar estes Termos, você concorda com eles. Leia com calma: se não concordar, não use o Quorvel.

## 1. Quem oferece o Quorvel

O Quorvel é oferecido por **{{NOME}}**, {{DOCUMENTO}}, com endereço em {{ENDERECO}}. Para falar com a gente sobre qualquer assunto destes Termos, escreva para {{EMAIL}}. Respondemos em até 5 dias úteis.

## 2. O que é o Quorvel

O Quorvel é um programa para computadores com Windows 10 e Windows 11 que analisa o seu PC e sugere e aplica ajustes para jogos: configurações do Windows, plano de energia, programas que abrem com o sistema, arquivos temporários, configurações de jogos instalados e da sua conexão.

Você recebe uma **licença de uso pessoal**, gratuita, não exclusiva e intransferível, para instalar e usar o Quorvel nos seus próprios computadores. O programa, a marca e o conteúdo continuam sendo de {{NOME}}. Você não pode vender, alugar, copiar para distribuir, descompilar ou modificar o Quorvel, salvo quando a lei permitir.

## 3. Sua conta

1. Para usar o Quorvel você precisa de uma conta, criada com seu nome, um e-mail válido e uma senha.
2. Você precisa ter **18 anos ou mais**, ou a autorização do seu pai, mãe ou responsável legal, que também fica responsável pelo uso.
3. Guarde sua senha só para você. Tudo o que for feito com a sua conta é de sua responsabilidade. Se achar que alguém descobriu sua senha, troque-a em Configurações e nos avise.
4. Você pode excluir sua conta quando quiser, em Configurações > Conta > Excluir conta.

## 4. Como o Quorvel muda o seu PC

- O Quorvel só muda o seu PC **quando você manda**: ao clicar em um botão de otimização, correção, limpeza ou ajuste. A única exceção é a **Sessão de Jogo**, e só se você a ligou: ela age sozinha enquanto um jogo está aberto e desfaz tudo quando o jogo fecha.
- Antes de cada mudança, o Quorvel **guarda o valor anterior** no seu PC.
- Tudo o que o Quorvel muda **pode ser desfeito**: em cada otimização, ou de uma vez com o botão "Desfazer todas as otimizações" em Configurações.
- Quando uma mudança precisa de permissão de administrador, o Windows pergunta antes. Se você não permitir, nada é mudado.
- Recomendamos criar um **ponto de restauração** do Windows antes de grandes mudanças. O Quorvel cria um para você em Configurações > Sobre.
- O Quorvel **nunca apaga seus arquivos pessoais**. A limpeza apaga só arquivos temporários e relatórios de falhas com mais de 24 horas, nas pastas que ela mostra antes.

## 5. Resultados

Cada PC é diferente. O Quorvel **não garante** um ganho de FPS, de ping ou de qualquer outro número. Para você ver o efeito real no seu PC, a Prova Real mede o FPS dos seus jogos antes e depois das otimizações e mostra a diferença, que pode ser pequena ou nenhuma.

## 6. Jogos e anti-cheat

- O Quorvel **nunca abre, lê ou altera o processo ou a memória de um jogo**.
- O Quorvel **nunca mexe em anti-cheats** (Vanguard, Easy Anti-Cheat, BattlEye e outros), não instala drivers e não desliga nenhuma proteção do Windows.
- Nas configurações de jogos, o Quorvel muda só opções que existem no menu do próprio jogo, nos arquivos de configuração do jogo, e guarda uma cópia antes.
- Nos jogos com regras mais rígidas sobre arquivos de configuração, o Quorvel não muda nada: só mostra o que ajustar no menu do jogo.

Mesmo assim, as regras de cada jogo são das empresas que o publicam. Se um jogo proibir algum ajuste, siga a regra do jogo.

## 7. O que não é permitido

- Usar o Quorvel para trapacear em jogos ou para contornar proteções de jogos, do Windows ou de terceiros.
- Tentar invadir, sobrecarregar ou atrapalhar os servidores do Quorvel, ou acessar contas de outras pessoas.
- Criar contas com dados falsos ou em nome de outra pessoa.
- Mandar relatos com conteúdo ofensivo, ilegal ou com dados pessoais de terceiros.

## 8. Atualizações e suporte

O Quorvel procura versões novas sozinho e avisa quando houver. Toda atualização é **assinada digitalmente**, e o Quorvel confere a assinatura antes de instalar: uma atualização sem assinatura válida não é instalada. Dúvidas e problemas podem ser enviados pelo botão "Relatar problema" ou para {{EMAIL}}.

## 9. Suspensão e encerramento da conta

Podemos suspender ou encerrar uma conta que descumpra estes Termos, avisando pelo e-mail da conta sempre que possível. Você pode encerrar sua conta quando quiser. Excluir a conta apaga seus dados na nuvem do Quorvel; os ajustes já aplicados no Windows continuam como estão, e você pode desfazê-los antes.

## 10. Responsabilidade

Fazemos o possível para o Quorvel funcionar bem e com segurança, mas ele é oferecido como está, sem garantia de que vai funcionar sem falhas em todos os computadores. Na medida permitida pela lei, {{NOME}} não responde por perdas indiretas, como perda de partidas, de progresso em jogos ou de lucros. Nada nestes Termos limita os seus direitos como consumidor.

## 11. Mudanças nestes Termos

Podemos atualizar estes Termos. Quando isso acontecer, o Quorvel mostra a versão nova e pede que você a aceite antes de continuar usando o programa.

## 12. Lei aplicável

Estes Termos seguem as leis do Brasil, incluindo o Código de Defesa do Consumidor e a Lei Geral de Proteção de Dados (Lei 13.709/2018). Qualquer disputa pode ser levada ao foro do seu domicílio.
`;

const privacidade = `# Política de Privacidade do Quorvel

Versão de 21 de outubro de 2026.

## Resumo

- Usamos seu **nome e e-mail** para a sua conta, e mais nada sem o seu pedido.
- A análise do seu PC, as medições de FPS e os backups das otimizações **ficam no seu PC**.
- Informações do PC e registros de erro só saem do seu PC quando **você envia um relato** e deixa a caixa marcada.
- **Não vendemos** seus dados, nem usamos para publicidade.
- Você pode ver, corrigir e apagar seus dados quando quiser.

## Quem cuida dos seus dados

O controlador dos seus dados é **{{NOME}}**, {{DOCUMENTO}}, com endereço em {{ENDERECO}}. Para qualquer assunto de privacidade, inclusive para falar com o nosso encarregado de dados, escreva para {{EMAIL}}.

## Quais dados usamos e por quê

| Dado | Para quê | Base legal (LGPD) |
|---|---|---|
| Nome e e-mail | Criar e manter sua conta, enviar os códigos de confirmação e de nova senha, responder seus relatos | Execução de contrato (art. 7º, V) |
| Senha | Entrar na sua conta. Guardamos só uma versão embaralhada (hash), nunca a senha em si | Execução de contrato (art. 7º, V) |
| Versão dos Termos aceita e data do aceite | Saber qual versão você aceitou e pedir um novo aceite quando ela mudar | Exercício regular de direitos (art. 7º, VI) |
| Relatos de problema: tipo, mensagem, versão do app e, se você deixar, um resumo do PC (Windows, processador, memória, placas de vídeo, resolução) e o registro de erros do app | Entender e corrigir o problema relatado | Legítimo interesse (art. 7º, IX) |
| Registros de acesso (endereço IP, data e hora) | Segurança da conta e cumprimento do Marco Civil da Internet | Cumprimento de obrigação legal (art. 7º, II) |

No registro de erros enviado com um relato, o nome da sua pasta de usuário do Windows é trocado por "<usuario>" antes do envio.

## O que não coletamos

- A lista dos programas instalados ou abertos no seu PC.
- Seus arquivos pessoais, fotos, documentos ou o conteúdo dos seus jogos.
- Senhas que não sejam a da sua conta do Quorvel.
- O resultado do diagnóstico, as medições de FPS e de ping e os backups das otimizações: tudo isso fica só no seu PC.

## Com quem compartilhamos

- Com o provedor de nuvem que hospeda as contas do Quorvel, que trata os dados só em nosso nome e segundo nossas instruções.
- Com autoridades, quando a lei ou uma ordem judicial exigir.

Não vendemos, alugamos nem cedemos seus dados para publicidade.

## Transferência para fora do Brasil

Os servidores do nosso provedor de nuvem podem ficar fora do Brasil. Nesse caso, a transferência segue o art. 33 da LGPD, com cláusulas contratuais que garantem um nível de proteção igual ao da lei brasileira.

## Por quanto tempo guardamos

| Dado | Por quanto tempo |
|---|---|
| Conta (nome, e-mail, senha, aceite dos Termos) | Enquanto a conta existir. Ao excluir a conta, tudo é apagado |
| Relatos de problema | Até 2 anos depois do envio, ou até você excluir a conta |
| Registros de acesso | 6 meses, como pede o Marco Civil da Internet |
| Dados no seu PC (backups, preferências, histórico de sessões) | Ficam no seu PC até você apagar a pasta de dados ou desinstalar o Quorvel |

## Seus direitos

A LGPD garante a você, a qualquer momento:

1. Confirmar se tratamos seus dados e ter acesso a eles.
2. Corrigir dados incompletos ou errados (seu nome pode ser trocado em Configurações).
3. Pedir a anonimização, o bloqueio ou a eliminação de dados desnecessários.
4. Pedir a portabilidade dos seus dados.
5. Eliminar seus dados: excluir a conta em Configurações apaga a conta e seus relatos.
6. Saber com quem compartilhamos seus dados.
7. Revogar um consentimento que tenha dado.

Para exercer qualquer um deles, escreva para {{EMAIL}}. Se achar que não atendemos bem o seu pedido, você pode reclamar à Autoridade Nacional de Proteção de Dados: https://www.gov.br/anpd

## Segurança

Todas as conexões com a nuvem do Quorvel são criptografadas, as senhas são guardadas só como hash, e o acesso aos dados é limitado a quem precisa deles para manter o serviço. As atualizações do programa são assinadas, e a assinatura é conferida antes da instalação.

## Crianças e adolescentes

O Quorvel é para pessoas com 18 anos ou mais. Menores de 18 anos só podem usar com a autorização do pai, mãe ou responsável legal. Se soubermos que uma conta foi criada sem essa autorização, ela pode ser excluída.

## Mudanças nesta Política

Podemos atualizar esta Política. Quando isso acontecer, o Quorvel mostra a versão nova e pede que você a aceite antes de continuar usando o programa.
`;

export const legalTexts: Readonly<Record<LegalDocId, string>> = { termos, privacidade };
